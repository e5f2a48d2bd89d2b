/*
 * The core's account and sync functions: the backend settings, sign-up and sign-in, the device's
 * row in the backend's users table, and the snippet synchronisation.
 *
 * The ownership rules of morvantellix_core.h hold here too. Further, for every function below:
 *  - Each call makes its own HTTP client, sends its requests one after another on the calling
 *    thread and waits for them (a connect time-out of 10 s and a total time-out of 30 s per
 *    request); nothing is kept between calls, so calls on different threads share nothing.
 *  - Requests go only to an https backend URL (plain http only to 127.0.0.1, ::1 or localhost),
 *    redirects are not followed, query values are percent-encoded, and a header value holding a
 *    control byte (a token or key with CR LF, say) fails the call before anything is sent.
 *  - Every outcome prints one line on standard output (the one exception is noted); no line
 *    ever shows a password or a token.
 */
#ifndef MORVANTELLIX_ACCOUNT_H
#define MORVANTELLIX_ACCOUNT_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Backend settings, set by the application at start-up (it reads them from its settings:
 * "backendURL" and "backendAnonKey") and kept for the life of the process. url is the project
 * URL, scheme and host ("https://abcd.supabase.co"; trailing slashes are dropped); NULL or ""
 * unsets it, after which every account and sync call fails with its failure line and value
 * without sending a request. anon_key is the project's anonymous API key (NULL is taken as "").
 * Returns false, keeping the previous settings, when an argument is not UTF-8. Thread-safe. */
bool set_backend_config(const char* url, const char* anon_key);

/* Authentication. */

/* Signs in with e-mail and password. Returns the session as JSON:
 * {"access_token":..,"token_type":..,"expires_in":<int>,"refresh_token":..,
 *  "user":{"id":..,"email":..,"email_confirmed_at":<string|null>,"created_at":..,
 *          "user_metadata":<any>}}
 * or "" on failure. Prints "Successfully login" or "Failed login! <reason>". */
char* login_user(const char* email, const char* password);

/* Creates an account. Prints "Successfully signed up!" or "Failed to sign up! <reason>". */
bool sign_up_user(const char* email, const char* password);

/* Ends the session of the access token. Prints "Successfully logout" or "Failed logout". */
bool logout_user(const char* access_token);

/* The signed-in user as JSON ({"id":..,"email":..,"email_confirmed_at":..,"created_at":..,
 * "user_metadata":..}) or "" on failure, after "Failed get user data:<reason>". */
char* get_auth_user(const char* access_token);

/* Exchanges a refresh token for a new session (the refresh token is used up). Returns the new
 * session JSON, in the form of login_user, or "" on failure. Prints "Successfully refreshed
 * session" or "Failed refresh session! <reason>". The application calls it (as
 * refresh_session_checked) when sync_templates reports that the backend refused the access
 * token, stores the new tokens and calls sync_templates once more. */
char* refresh_session(const char* refresh_token);

/* refresh_session, telling why it failed. refused may be NULL. Otherwise it is set to true when
 * the backend refused the refresh token (an auth error answer: a 4xx status other than 408 and
 * 429 with the auth service's error object, such as 400 refresh_token_not_found or
 * refresh_token_already_used): that session is over. It is set to false in every other case,
 * among them the failures on the way (no connection, a time-out, a 5xx, an answer that cannot be
 * read), after which the refresh token may still be good. */
char* refresh_session_checked(const char* refresh_token, bool* refused);

/* Device user: {"user_id":..,"device_uuid":..,"email":..,"is_login":<bool>}. */

/* Creates a new device row (new device uuid "<lower-case uuid>_default", user id and e-mail
 * empty, is_login false) with the anonymous key; returns its JSON, or "" after
 * "Create user error <reason>". */
char* create_default_user(void);

/* Reads the device's row: by user id, or by device uuid when user_id is "" or the read by user id
 * failed. Returns the row's JSON or "" (lines: "Error getting user data", "Error getting user
 * data by user_id:<reason> Try getting by device UUID", "Error getting user data by device
 * UUID:<reason>"). Uses the anonymous key. */
char* get_user_data(const char* user_id, const char* device_uuid);

/* Writes all four values of the row JSON to the backend row with the same device uuid, authorised
 * with the signed-in user's access_token (the backend lets only a signed-in user change a device
 * row: one whose user id is "" or their own, and only to their own id). Returns true when the
 * backend confirmed the update (answered with the row); false after "Error update by
 * device_uid:<reason>" (also, without a request, when access_token is NULL or "", and when the
 * backend changed no row), or after "User invalid - Wrong format .json: <reason>" on standard
 * error when the row JSON does not read. */
bool update_user_by_device(const char* user_json, const char* access_token);

/* Synchronisation. */

/* Synchronises the signed-in user's snippets between the database file at db_path and the
 * backend: stamps user_id on every local snippet, reads all of the user's backend snippets (page
 * by page), writes every local user snippet to the backend (replacing the user's backend copy
 * with the same id, or creating it; in batches of up to 500 a request), then inserts the user's
 * backend snippets that are missing locally. The snippet requests authorise with access_token.
 * Returns true on success ("Sync result success"), false otherwise ("Sync result fail
 * <reason>"); the first failure stops the rest (a failed batch: no later batch is sent), and what
 * was done before it stays done (local snippets are never deleted).
 *
 * unauthorized may be NULL. Otherwise it is set to true when the call failed because the backend
 * refused the access token (status 401), and to false in every other case. Then the application
 * calls refresh_session_checked with its refresh token, stores the new tokens and calls
 * sync_templates again once with the new access token (running the synchronisation again is
 * safe). */
bool sync_templates(const char* db_path, const char* user_id, const char* access_token,
                    bool* unauthorized);

#ifdef __cplusplus
}
#endif

#endif
