/* Times whole-process runs: spawns each given command RUNS times, taking
 * turns so that every command sees the same machine load, with standard
 * input read from a file and output thrown away, and prints the median wall
 * time of each in microseconds.
 *
 *   spawn_median RUNS INPUT_FILE COMMAND [ARG...] [::: COMMAND [ARG...]]...
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static int compare_doubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double run_once(char** argv, const char* input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = now_us();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = now_us() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status)) {
        fprintf(stderr, "%s: ended by a signal\n", argv[0]);
        exit(1);
    }
    return elapsed;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s RUNS INPUT_FILE COMMAND [ARG...] [::: COMMAND [ARG...]]...\n", argv[0]);
        return 2;
    }
    const int runs = atoi(argv[1]);
    const char* input = argv[2];
    if (runs < 1) return 2;

    char** commands[16];
    int count = 0;
    commands[count++] = argv + 3;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], ":::") == 0) {
            argv[i] = NULL;
            if (i + 1 < argc && count < 16) commands[count++] = argv + i + 1;
        }
    }

    double* times = malloc(sizeof(double) * (size_t)runs * (size_t)count);
    for (int c = 0; c < count; ++c) run_once(commands[c], input); /* warm the caches */
    for (int r = 0; r < runs; ++r)
        for (int c = 0; c < count; ++c) times[c * runs + r] = run_once(commands[c], input);
    for (int c = 0; c < count; ++c) {
        qsort(times + c * runs, (size_t)runs, sizeof(double), compare_doubles);
        printf("%.0f", times[c * runs + runs / 2]);
        for (char** a = commands[c]; *a; ++a) printf(" %s", *a);
        printf("\n");
    }
    free(times);
    return 0;
}
