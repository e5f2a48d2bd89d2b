// The authentication functions of the C interface.
#include <string>

#include "base/diag.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_account.h"
#include "supabase_auth.hpp"

using mv::make_core_string;
using mv::print_line;
using mv::valid_text_arg;
using mv::backend::AuthError;
using mv::backend::SupabaseAuth;

extern "C" {

// Returns a core string in every case: the session's JSON on success, and an empty string for an
// invalid argument or a refused sign-in. The outer catch turns any other exception into an empty
// string as well.
char* login_user(const char* email, const char* password) {
    try {
        if (!valid_text_arg(email) || !valid_text_arg(password)) return make_core_string("");
        try {
            // A fresh client is built from the current backend configuration on each call.
            SupabaseAuth auth = SupabaseAuth::from_config();
            const auto session = auth.sign_in_with_password(email, password);
            print_line("Successfully login");
            return make_core_string(mv::backend::to_json(session));
        } catch (const AuthError& e) {
            print_line(std::string("Failed login! ") + e.what());
            return make_core_string("");
        }
    } catch (...) {
        return make_core_string("");
    }
}

// True only when sign_up returns without throwing; a failure prints its reason.
bool sign_up_user(const char* email, const char* password) {
    try {
        if (!valid_text_arg(email) || !valid_text_arg(password)) return false;
        try {
            SupabaseAuth auth = SupabaseAuth::from_config();
            auth.sign_up(email, password);
            print_line("Successfully signed up!");
            return true;
        } catch (const AuthError& e) {
            print_line(std::string("Failed to sign up! ") + e.what());
            return false;
        }
    } catch (...) {
        return false;
    }
}

// A failed logout is printed without the error's text.
bool logout_user(const char* access_token) {
    try {
        if (!valid_text_arg(access_token)) return false;
        try {
            SupabaseAuth auth = SupabaseAuth::from_config();
            auth.logout(access_token);
            print_line("Successfully logout");
            return true;
        } catch (const AuthError&) {
            print_line("Failed logout");
            return false;
        }
    } catch (...) {
        return false;
    }
}

// Fetches the user record with the access token and returns it as JSON, or an empty string on any
// failure.
char* get_auth_user(const char* access_token) {
    try {
        if (!valid_text_arg(access_token)) return make_core_string("");
        try {
            SupabaseAuth auth = SupabaseAuth::from_config();
            return make_core_string(mv::backend::to_json(auth.get_user(access_token)));
        } catch (const AuthError& e) {
            print_line(std::string("Failed get user data:") + e.what());
            return make_core_string("");
        }
    } catch (...) {
        return make_core_string("");
    }
}

// Same as refresh_session_checked, without asking whether the token was refused.
char* refresh_session(const char* refresh_token) {
    return refresh_session_checked(refresh_token, nullptr);
}

char* refresh_session_checked(const char* refresh_token, bool* refused) {
    try {
        // Cleared first so that every return leaves *refused defined; only an AuthError sets it,
        // from refused().
        if (refused != nullptr) *refused = false;
        if (!valid_text_arg(refresh_token)) return make_core_string("");
        try {
            SupabaseAuth auth = SupabaseAuth::from_config();
            const auto session = auth.refresh_session(refresh_token);
            print_line("Successfully refreshed session");
            return make_core_string(mv::backend::to_json(session));
        } catch (const AuthError& e) {
            if (refused != nullptr) *refused = e.refused();
            print_line(std::string("Failed refresh session! ") + e.what());
            return make_core_string("");
        }
    } catch (...) {
        return make_core_string("");
    }
}

}  // extern "C"
