/*
 * The core's C interface.
 *
 * Ownership, once for every function of this header:
 *  - Text arguments are NUL-terminated UTF-8 owned by the caller and only borrowed for the call.
 *    A NULL or non-UTF-8 text argument fails the call before any work, with its failure value.
 *  - Every `char*` result is a new core string owned by the caller, released exactly once with
 *    free_core_string (or free_c_string, which also accepts NULL). No function returns NULL text
 *    unless its comment says so; callers still treat NULL as a failure.
 *  - A CoreHandle is owned by the caller from its constructor until free_core_handle. Every function
 *    serialises its use of a handle with the handle's own lock, so a handle may be shared by threads.
 *  - No function lets an exception escape; failures are reported by the failure value.
 */
#ifndef MORVANTELLIX_CORE_H
#define MORVANTELLIX_CORE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CoreHandle CoreHandle;

/* Shared conventions. */
void free_core_handle(CoreHandle* handle); /* NULL: nothing. */
void free_core_string(char* text);         /* text must be a core string, not NULL. */
void free_c_string(char* text);            /* NULL: nothing. */
char* hello_core(void);                    /* A fixed greeting; cannot fail. */

/* Snippet store. Readers answer "null state" for a NULL handle and "" after a failure. */
CoreHandle* create_app_state(const char* db_path);
char* get_all_templates_db(CoreHandle* handle);
char* get_templates_list_db(CoreHandle* handle);
char* get_placeholders_db(CoreHandle* handle);
char* get_template_by_id_db(CoreHandle* handle, const char* id);
char* get_documentation_db(CoreHandle* handle, const char* id);
char* get_templates_db(CoreHandle* handle, const char* placeholder, bool sort_by_shown);
bool save_template_db(CoreHandle* handle, const char* template_json);
bool update_template_db(CoreHandle* handle, const char* template_json);
bool delete_template_db(CoreHandle* handle, const char* template_json);
bool delete_group_templates_db(CoreHandle* handle, const char* group_name);
bool update_shown_ts_db(CoreHandle* handle, const char* id, int64_t time);

#ifdef __cplusplus
}
#endif

/* Clipboard history and account functions live in their own headers. */
#include "morvantellix_account.h"
#include "morvantellix_clipboard.h"

#endif
