/* hold-lock FILE: takes the write lock on FILE the way apt and dpkg lock theirs (fcntl), says "locked" on
 * standard output and keeps the lock until its standard input ends. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hold-lock FILE\n");
        return 2;
    }
    const int file = open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (file < 0 || fcntl(file, F_SETLK, &lock) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("locked\n");
    fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
