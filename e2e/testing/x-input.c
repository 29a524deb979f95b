/* Test helper that acts as the user, through XTest.
 *   x-input drag X Y PATH...   drags the files from a window of its own onto the screen point
 *   x-input key KEYNAME        presses and releases one key (an X keysym name: Escape, Return),
 *                              or a chord with the held keys first: Shift_L+k, Control_L+x
 *   x-input click X Y [KEY]    moves the pointer to the screen point and clicks button 1, holding the
 *                              key (an X keysym name: Control_L, Shift_L) while it clicks
 *   x-input dblclick X Y       the same with two clicks in quick succession
 *   x-input move X Y           moves the pointer there without a click
 *   x-input pointer-drag X1 Y1 X2 Y2   presses at the first point, moves in steps, releases at the second
 *   x-input type TEXT          types printable ASCII text, with Shift where the key needs it
 *   x-input icons PID          for each shown top-level window of the process: its title, then each
 *                              _NET_WM_ICON image as WxH and its ARGB pixels in hex, one line each
 *   x-input close PID          asks each shown top-level window of the process to close, as a window
 *                              manager does when the user closes it (WM_DELETE_WINDOW)
 *   x-input shot X Y W H       writes the X server's pixels of that screen rectangle to standard
 *                              output, W × H pixels of 3 bytes (red, green, blue), row by row */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>

static char **uris;
static int target_x, target_y, phase;
static Display *dpy;

static void on_get(GtkWidget *w, GdkDragContext *c, GtkSelectionData *d, guint info, guint time, gpointer p) {
  (void)w; (void)c; (void)info; (void)time; (void)p;
  gtk_selection_data_set_uris(d, uris);
}

static void on_end(GtkWidget *w, GdkDragContext *c, gpointer p) {
  (void)w; (void)c; (void)p;
  g_timeout_add(300, (GSourceFunc)gtk_main_quit, NULL);
}

/* Press on the source, move there in steps, release. */
static gboolean tick(gpointer p) {
  (void)p;
  const int sx = 1000, sy = 150, steps = 20;
  ++phase;
  if (phase == 1) XTestFakeMotionEvent(dpy, -1, sx, sy, 0);
  else if (phase == 2) XTestFakeButtonEvent(dpy, 1, True, 0);
  else if (phase <= 2 + steps) {
    int i = phase - 2;
    XTestFakeMotionEvent(dpy, -1, sx + (target_x - sx) * i / steps, sy + (target_y - sy) * i / steps, 0);
  } else if (phase == 3 + steps + 3) XTestFakeButtonEvent(dpy, 1, False, 0);
  else if (phase > 200) exit(2);
  XFlush(dpy);
  return G_SOURCE_CONTINUE;
}

/* A chord such as "Control_L+x": the keys before the last are held while it is pressed. */
static int key(const char *chord) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  gchar **names = g_strsplit(chord, "+", 0);
  int n = (int)g_strv_length(names);
  KeyCode codes[8];
  if (n < 1 || n > 8) return 4;
  for (int i = 0; i < n; ++i) {
    codes[i] = XKeysymToKeycode(d, XStringToKeysym(names[i]));
    if (!codes[i]) return 4;
  }
  g_strfreev(names);
  for (int i = 0; i < n; ++i) {
    XTestFakeKeyEvent(d, codes[i], True, 0);
    XSync(d, False);
    g_usleep(20000);
  }
  for (int i = n - 1; i >= 0; --i) {
    XTestFakeKeyEvent(d, codes[i], False, 0);
    XSync(d, False);
    g_usleep(10000);
  }
  XCloseDisplay(d);
  return 0;
}

static void pause_ms(int ms) { g_usleep((gulong)ms * 1000); }

/* Pointer work through XTest, with pauses so the page sees each event on its own. */
static int pointer(int argc, char **argv) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  int x1 = atoi(argv[2]), y1 = atoi(argv[3]);
  XTestFakeMotionEvent(d, -1, x1, y1, 0);
  XSync(d, False);
  pause_ms(60);
  if (g_str_equal(argv[1], "click") || g_str_equal(argv[1], "dblclick")) {
    int clicks = g_str_equal(argv[1], "dblclick") ? 2 : 1;
    KeyCode held = argc == 5 ? XKeysymToKeycode(d, XStringToKeysym(argv[4])) : 0;
    if (argc == 5 && !held) return 4;
    if (held) {
      XTestFakeKeyEvent(d, held, True, 0);
      XSync(d, False);
      pause_ms(30);
    }
    for (int i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(d, 1, True, 0);
      XSync(d, False);
      pause_ms(30);
      XTestFakeButtonEvent(d, 1, False, 0);
      XSync(d, False);
      pause_ms(60);
    }
    if (held) XTestFakeKeyEvent(d, held, False, 0);
  } else if (g_str_equal(argv[1], "pointer-drag") && argc == 6) {
    int x2 = atoi(argv[4]), y2 = atoi(argv[5]);
    const int steps = 16;
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    pause_ms(60);
    for (int i = 1; i <= steps; ++i) {
      XTestFakeMotionEvent(d, -1, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, 0);
      XSync(d, False);
      pause_ms(20);
    }
    pause_ms(60);
    XTestFakeButtonEvent(d, 1, False, 0);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

static int type_text(const char *text) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (const char *c = text; *c; ++c) {
    KeySym sym = (unsigned char)*c; /* printable ASCII keysyms are their codes */
    KeyCode code = XKeysymToKeycode(d, sym);
    if (!code) return 4;
    int shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shifted) XTestFakeKeyEvent(d, shift, False, 0);
    XSync(d, False);
    g_usleep(8000);
  }
  XCloseDisplay(d);
  return 0;
}

static unsigned char *property(Display *d, Window w, const char *name, Atom type, unsigned long *count) {
  Atom actual;
  int format;
  unsigned long after;
  unsigned char *data = NULL;
  *count = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 24, False, type, &actual, &format, count, &after,
                         &data) != Success)
    return NULL;
  return data;
}

static int icons(const char *pid_text) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  unsigned long pid = strtoul(pid_text, NULL, 10);
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned int i = 0; i < n; ++i) {
    unsigned long count;
    unsigned char *owner = property(d, children[i], "_NET_WM_PID", XA_CARDINAL, &count);
    int ours = owner && count == 1 && *(unsigned long *)owner == pid;
    if (owner) XFree(owner);
    XWindowAttributes attributes;
    /* Shown windows only: GDK's client leader is a hidden window of the process too. */
    if (!ours || !XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    unsigned char *title = property(d, children[i], "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False), &count);
    printf("window %s\n", title ? (char *)title : "");
    if (title) XFree(title);
    /* 32-bit properties come back as longs. */
    unsigned long *icon = (unsigned long *)property(d, children[i], "_NET_WM_ICON", XA_CARDINAL, &count);
    for (unsigned long at = 0; icon && at + 2 <= count;) {
      unsigned long w = icon[at], h = icon[at + 1];
      at += 2;
      if (at + w * h > count) break;
      printf("%lux%lu", w, h);
      for (unsigned long k = 0; k < w * h; ++k) printf(" %08lx", icon[at + k] & 0xffffffffUL);
      printf("\n");
      at += w * h;
    }
    if (icon) XFree(icon);
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return 0;
}

/* The shown top-level windows of a process, as icons() finds them. */
static int shown_windows(Display *d, unsigned long pid, Window *out, int max) {
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  int found = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned int i = 0; i < n && found < max; ++i) {
    unsigned long count;
    unsigned char *owner = property(d, children[i], "_NET_WM_PID", XA_CARDINAL, &count);
    int ours = owner && count == 1 && *(unsigned long *)owner == pid;
    if (owner) XFree(owner);
    XWindowAttributes attributes;
    if (ours && XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable) out[found++] = children[i];
  }
  if (children) XFree(children);
  return found;
}

static int close_windows(const char *pid_text) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  Window windows[16];
  int n = shown_windows(d, strtoul(pid_text, NULL, 10), windows, 16);
  for (int i = 0; i < n; ++i) {
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = windows[i];
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, windows[i], False, NoEventMask, &event);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return n > 0 ? 0 : 5;
}

/* The pixels as the X server holds them, not as the webview paints a snapshot of itself. */
static int shot(char **argv) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
  if (w <= 0 || h <= 0) return 64;
  XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (!img) return 5;
  unsigned char *row = malloc((size_t)w * 3);
  if (!row) return 6;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      unsigned long p = XGetPixel(img, i, j);
      row[i * 3] = (unsigned char)((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
      row[i * 3 + 1] = (unsigned char)((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      row[i * 3 + 2] = (unsigned char)((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
    }
    fwrite(row, 3, (size_t)w, stdout);
  }
  free(row);
  XDestroyImage(img);
  XCloseDisplay(d);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 3 && g_str_equal(argv[1], "close")) return close_windows(argv[2]);
  if (argc == 3 && g_str_equal(argv[1], "icons")) return icons(argv[2]);
  if (argc == 6 && g_str_equal(argv[1], "shot")) return shot(argv);
  if (argc == 3 && g_str_equal(argv[1], "type")) return type_text(argv[2]);
  if (argc == 3 && g_str_equal(argv[1], "key")) return key(argv[2]);
  if ((argc == 4 && (g_str_equal(argv[1], "click") || g_str_equal(argv[1], "dblclick") || g_str_equal(argv[1], "move"))) ||
      (argc == 5 && g_str_equal(argv[1], "click")) ||
      (argc == 6 && g_str_equal(argv[1], "pointer-drag")))
    return pointer(argc, argv);
  gtk_init(&argc, &argv);
  if (argc < 5 || !g_str_equal(argv[1], "drag")) return 64;
  target_x = atoi(argv[2]);
  target_y = atoi(argv[3]);
  uris = g_new0(char *, argc - 3);
  for (int i = 4; i < argc; ++i) uris[i - 4] = g_filename_to_uri(argv[i], NULL, NULL);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(win), 900, 100);
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 100);
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target = {(char *)"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
  gtk_widget_show_all(win);
  dpy = gdk_x11_get_default_xdisplay();
  g_timeout_add(60, tick, NULL);
  gtk_main();
  return 0;
}
