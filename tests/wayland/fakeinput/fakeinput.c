/* KWin fake input (org_kde_kwin_fake_input v4) from the command line.
 *   fakeinput text "calc 1+2"     type lowercase letters, digits, space, + - = . , /
 *   fakeinput keys alt+space      press together, release in reverse (names below)
 *   fakeinput move X Y            move pointer (absolute), no button
 *   fakeinput click X Y           move pointer (absolute) and left click
 * With FAKEINPUT_STAMP set, `keys` prints "pressed MS" (wall clock, ms since 1970) just before
 * it sends the last key's press, the moment a shortcut's key goes down.
 * KWin 5.27 allows it only with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 (or a desktop file). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include "fake-input-client.h"

/* Stays null until reg_global binds it during the first roundtrip in main; null after that means
   the compositor does not offer the interface. */
static struct org_kde_kwin_fake_input *fi;
static void reg_global(void *d, struct wl_registry *r, uint32_t name, const char *iface, uint32_t v) {
    /* Binding above the advertised version is a protocol error, so the lower of the two is taken:
       an offer of 5 binds 4, an offer of 2 binds 2. */
    if (!strcmp(iface, "org_kde_kwin_fake_input"))
        fi = wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, v < 4 ? v : 4);
}
/* Does nothing, but the listener needs the entry: libwayland aborts on an event whose handler is
   null. */
static void reg_remove(void *d, struct wl_registry *r, uint32_t n) {}
static const struct wl_registry_listener rl = {reg_global, reg_remove};

/* The three keyboard rows in order, 10, 9 and 7 letters; code_of turns a position in this string
   into a key code, so the order matters. */
static const char *letters = "qwertyuiop" "asdfghjkl" "zxcvbnm";
/* Returns the key code for one character and sets *shift when Shift must be held with it; -1 means
   it cannot be typed, as with capitals. */
static int code_of(char c, int *shift) {
    *shift = 0;
    const char *p;
    if (c >= '1' && c <= '9') return 2 + (c - '1');
    if (c == '0') return 11;
    /* strchr also finds the terminating zero, hence the extra test of c. Codes run on within a
       row: 'a' is at index 10 and gives 30, 'm' at 25 gives 50. */
    if ((p = strchr(letters, c)) && c) {
        int i = p - letters;
        if (i < 10) return 16 + i;
        if (i < 19) return 30 + (i - 10);
        return 44 + (i - 19);
    }
    switch (c) {
    case ' ': return 57; case '-': return 12; case '=': return 13; case '+': *shift = 1; return 13;
    case '.': return 52; case ',': return 51; case '/': return 53; case '*': *shift = 1; return 9;
    }
    return -1;
}
/* Looks the name up in the table, case-sensitively, then hands a single character to code_of; -1
   if neither knows it. */
static int named(const char *n) {
    struct { const char *n; int c; } t[] = {{"esc", 1}, {"escape", 1}, {"enter", 28}, {"return", 28},
        {"backspace", 14}, {"tab", 15}, {"ctrl", 29}, {"shift", 42}, {"alt", 56}, {"super", 125},
        {"meta", 125}, {"space", 57}, {"up", 103}, {"down", 108}, {"left", 105}, {"right", 106}};
    for (unsigned i = 0; i < sizeof t / sizeof *t; ++i) if (!strcmp(t[i].n, n)) return t[i].c;
    int s; if (strlen(n) == 1) return code_of(n[0], &s);
    return -1;
}
/* Sends one press or release, waits until the compositor has processed it, then pauses 15 ms so
   that key events stay apart. */
static void key(struct wl_display *d, int code, int down) {
    org_kde_kwin_fake_input_keyboard_key(fi, code, down);
    wl_display_roundtrip(d);
    usleep(15000);
}
int main(int argc, char **argv) {
    if (argc < 3) { fprintf(stderr, "usage: fakeinput text STR | keys a+b | move X Y | click X Y | drag X0 Y0 X1 Y1\n"); return 2; }
    struct wl_display *d = wl_display_connect(NULL);
    if (!d) { fprintf(stderr, "no wayland display\n"); return 1; }
    struct wl_registry *r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &rl, NULL);
    /* The globals are announced during this roundtrip, so the listener has to be in place before
       it and fi can be tested only after it. */
    wl_display_roundtrip(d);
    if (!fi) { fprintf(stderr, "compositor offers no org_kde_kwin_fake_input\n"); return 1; }
    org_kde_kwin_fake_input_authenticate(fi, "lomantis test", "automated test");
    wl_display_roundtrip(d);
    if (!strcmp(argv[1], "text")) {
        for (const char *c = argv[2]; *c; ++c) {
            int shift, k = code_of(*c, &shift);
            /* Characters ahead of an unsupported one have already been typed by the time this
               stops. */
            if (k < 0) { fprintf(stderr, "cannot type '%c'\n", *c); return 1; }
            /* Shift is held around the one character: "+" sends 42 down, 13 down, 13 up, 42 up. */
            if (shift) key(d, 42, 1);
            key(d, k, 1); key(d, k, 0);
            if (shift) key(d, 42, 0);
        }
    } else if (!strcmp(argv[1], "keys")) {
        int codes[8], n = 0; char *s = strdup(argv[2]);
        /* Every name is resolved before the first press, so an unknown one leaves no key held
           down. Names past the eighth are ignored. */
        for (char *t = strtok(s, "+"); t && n < 8; t = strtok(NULL, "+")) {
            if ((codes[n] = named(t)) < 0) { fprintf(stderr, "unknown key %s\n", t); return 1; }
            ++n;
        }
        for (int i = 0; i < n; ++i) {
            if (i == n - 1 && getenv("FAKEINPUT_STAMP")) {
                struct timespec now;
                clock_gettime(CLOCK_REALTIME, &now);
                /* Milliseconds with microseconds as the fraction: 5 s and 123456789 ns print as
                   5123.456. */
                printf("pressed %lld.%03ld\n", (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000,
                       now.tv_nsec % 1000000 / 1000);
                fflush(stdout);
            }
            key(d, codes[i], 1);
        }
        for (int i = n - 1; i >= 0; --i) key(d, codes[i], 0);
    } else if (!strcmp(argv[1], "move") && argc >= 4) {
        /* The pointer to (X, Y), no button. */
        org_kde_kwin_fake_input_pointer_motion_absolute(fi, wl_fixed_from_double(atof(argv[2])),
                                                        wl_fixed_from_double(atof(argv[3])));
    } else if (!strcmp(argv[1], "click") && argc >= 4) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fi, wl_fixed_from_double(atof(argv[2])),
                                                        wl_fixed_from_double(atof(argv[3])));
        /* Lets the compositor handle the motion first, so the press lands at the new position. */
        wl_display_roundtrip(d); usleep(50000);
        org_kde_kwin_fake_input_button(fi, 0x110, 1); wl_display_roundtrip(d); usleep(30000);
        org_kde_kwin_fake_input_button(fi, 0x110, 0); wl_display_roundtrip(d);
    } else if (!strcmp(argv[1], "drag") && argc >= 6) {
        /* Left button down at (X0, Y0), moved in steps to (X1, Y1), released. */
        double x0 = atof(argv[2]), y0 = atof(argv[3]), x1 = atof(argv[4]), y1 = atof(argv[5]);
        org_kde_kwin_fake_input_pointer_motion_absolute(fi, wl_fixed_from_double(x0), wl_fixed_from_double(y0));
        wl_display_roundtrip(d); usleep(50000);
        org_kde_kwin_fake_input_button(fi, 0x110, 1); wl_display_roundtrip(d); usleep(30000);
        /* Ten equal steps, the last on the end point: from 100 to 200 the pointer goes to 110, 120
           and so on up to 200. */
        for (int i = 1; i <= 10; ++i) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fi, wl_fixed_from_double(x0 + (x1 - x0) * i / 10),
                                                            wl_fixed_from_double(y0 + (y1 - y0) * i / 10));
            wl_display_roundtrip(d); usleep(15000);
        }
        org_kde_kwin_fake_input_button(fi, 0x110, 0); wl_display_roundtrip(d);
    } else { fprintf(stderr, "unknown command\n"); return 2; }
    /* The move command has not waited for its request yet; disconnecting without this roundtrip
       could drop it unsent. */
    wl_display_roundtrip(d);
    org_kde_kwin_fake_input_destroy(fi);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    return 0;
}
