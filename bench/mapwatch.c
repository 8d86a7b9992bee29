/* Starts a program and prints "PID MILLISECONDS" once it maps its first top-level window,
 * then waits for the program to end. Without a window manager, top-level windows are the
 * root window's children, so their MapNotify reaches a client watching the root. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    /* A round trip, so the event mask is in force before the program starts. */
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));

    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }

    xcb_generic_event_t *event;
    while ((event = xcb_wait_for_event(connection))) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY
            && !((xcb_map_notify_event_t *)event)->override_redirect) {
            printf("%d %.1f\n", (int)pid, now_ms() - start);
            fflush(stdout);
            free(event);
            break;
        }
        free(event);
    }
    xcb_disconnect(connection);

    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
