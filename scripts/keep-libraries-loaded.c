// Preloaded into the sanitizer runs: libraries opened at run time stay loaded until the process exits.
// Mesa unloads its driver at exit, and LeakSanitizer would then take the memory the driver's globals hold
// for leaks it cannot even name.
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
