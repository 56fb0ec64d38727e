const float kpH = 0.25;
