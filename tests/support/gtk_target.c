// A GTK 3 test target window: one entry with the focus, whose text is written to a file on every
// change (beside it and renamed over it, like qt_target). When asked for, a second file receives
// the time of each change (CLOCK_MONOTONIC, nanoseconds) on its first line and the text after it.
//
//   gtk_target --output FILE [--ready FILE] [--stamp FILE] [--name WM_CLASS]
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

#include "target_output.h"

static const char* output = NULL;
static const char* ready = NULL;
static const char* stamp = NULL;

static void on_changed(GtkEditable* editable, gpointer unused) {
    (void)unused;
    const char* value = gtk_entry_get_text(GTK_ENTRY(editable));
    write_text(output, stamp, value, strlen(value));
}

static gboolean on_focus_in(GtkWidget* widget, GdkEvent* event, gpointer unused) {
    (void)widget;
    (void)event;
    (void)unused;
    write_file(ready, "", "ready", 5);
    return FALSE;
}

int main(int argc, char** argv) {
    const char* name = "GtkTarget";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--output") == 0) {
            output = argv[i + 1];
        } else if (strcmp(argv[i], "--ready") == 0) {
            ready = argv[i + 1];
        } else if (strcmp(argv[i], "--stamp") == 0) {
            stamp = argv[i + 1];
        } else if (strcmp(argv[i], "--name") == 0) {
            name = argv[i + 1];
        } else {
            fprintf(stderr, "unknown option: %s\n", argv[i]);
            return 2;
        }
    }
    // The program name becomes the window's WM_CLASS.
    g_set_prgname(name);
    gtk_init(NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "gtk_target");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 40);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    write_file(output, "", "", 0);
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(entry, "focus-in-event", G_CALLBACK(on_focus_in), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    return 0;
}
