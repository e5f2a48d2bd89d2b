/*
 * The core's clipboard history: the clipboard_history table of templates.db, its readers and
 * writers, and the watcher that records every text copied in the session.
 *
 * The ownership rules of morvantellix_core.h hold here too. Records travel as compact JSON objects
 * {"id","user_id","text","app_name","app_icon","created_at"}, app_icon being the 64 x 64 PNG icon
 * as padded standard Base64 ("" when none is stored).
 */
#ifndef MORVANTELLIX_CLIPBOARD_H
#define MORVANTELLIX_CLIPBOARD_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CoreHandle CoreHandle;

/* Called on the watcher's thread after each stored record, with the context given to
 * clipboard_start_observing. */
typedef void (*ClipboardChangeCallback)(void* context);

/* Opens a handle on the database file and creates the history table when missing.
 * NULL on a bad path or a failed open. */
CoreHandle* create_clipboard_state(const char* db_path);

/* A JSON array of up to `limit` records from `offset`, newest first. NULL after a database
 * error; "null clipboard manager" (not JSON) for a NULL handle. */
char* clipboard_load_page(CoreHandle* handle, uint32_t limit, uint32_t offset);

/* One record as a JSON object; "" when there is none or on error; "null clipboard manager" for a
 * NULL handle. */
char* clipboard_get_record(CoreHandle* handle, const char* id);

/* Deletes one record. True on success, also when no record had the id. */
bool clipboard_delete_record(CoreHandle* handle, const char* id);

/* Puts the text of a stored record back on the clipboard without recording it again.
 * True when the text was put on the clipboard. */
bool clipboard_set_content(CoreHandle* handle, const char* id);

/* Marks the clipboard write this process makes next (and those of the following three seconds)
 * as its own: the watcher records none of them while this process's own owner still holds the
 * clipboard, as for clipboard_set_content; a copy made by another program is recorded. */
void clipboard_mark_own_write(void);

/* Runs the watcher on the calling thread; it does not return while the process runs. The user id
 * is stored in every record; the callback may be NULL. Returns at once for a NULL handle, a bad
 * user id or a session without a clipboard. */
void clipboard_start_observing(CoreHandle* handle, const char* user_id,
                               ClipboardChangeCallback callback, void* context);

/* A stop signal for a watcher, owned by the caller: made by clipboard_watcher_stop_new (NULL only
 * when memory runs out), raised by clipboard_watcher_stop_request from any thread, released once
 * with clipboard_watcher_stop_free after the watcher using it has returned. NULL: nothing. */
typedef struct ClipboardWatcherStop ClipboardWatcherStop;
ClipboardWatcherStop* clipboard_watcher_stop_new(void);
void clipboard_watcher_stop_request(ClipboardWatcherStop* stop);
void clipboard_watcher_stop_free(ClipboardWatcherStop* stop);

/* clipboard_start_observing that returns promptly once the stop is requested (at once when it
 * already was). A NULL stop watches for the life of the process. */
void clipboard_observe_until(CoreHandle* handle, const char* user_id,
                             ClipboardChangeCallback callback, void* context,
                             ClipboardWatcherStop* stop);

#ifdef __cplusplus
}
#endif

#endif
