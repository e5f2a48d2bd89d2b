#!/usr/bin/env python3
"""A local stand-in for the hosted backend (a Supabase project), for the tests.

It answers as the hosted service does for the requests the core makes, with the README's tables
and row-level-security policies:

Auth (/auth/v1):
  signup, token (grant_type=password and refresh_token), user, logout (?scope=global|local|
  others, global by default). Errors in the service's current form:
  {"code":<status>,"error_code":"<code>","msg":"<text>"}.
  "Confirm email" is on by default, as on a new hosted project: sign-up answers 200 with the user
  and no session, sign-in is refused with email_not_confirmed until the address is confirmed
  (/__admin/confirm), and signing up an address already registered answers 200 with an
  obfuscated user. With it off, sign-up answers with a session and a second sign-up with
  user_already_exists.
  Access tokens are JWTs (HS256, claims sub, exp, role, session_id, ...). Sign-out ends the
  session and its refresh tokens; /auth/v1/user then answers session_not_found, while the REST
  tables keep accepting the access token until it expires. A refresh token is rotated by its
  exchange; using it again answers refresh_token_already_used and revokes every refresh token of
  its session (no reuse interval).

REST (/rest/v1/templates, /rest/v1/users), as PostgREST:
  select=*, col=eq.value filters (percent-decoded), order=col.asc|desc, limit, offset, a Range
  header; a GET returns at most max_rows rows (1,000, the hosted default); Content-Range
  "first-last/total" ("*" unless Prefer: count=exact, then 206 for a part); Prefer:
  return=representation, resolution=merge-duplicates|ignore-duplicates with on_conflict; a bulk
  insert is an array of objects with the same keys and is all or nothing; 409 "23505" on a
  duplicate key; an update that matches no row answers 200 with [] (204 without
  return=representation). Errors: {"code","details","hint","message"}.
  The role is anon with the anonymous key (or no Authorization) and authenticated with a valid
  access token; an expired token answers 401 PGRST303, a bad one 401 PGRST301.
  templates: key (user_id, id); an authenticated user reads, adds and changes only rows whose
  user_id is their id; anon none.
  users: key device_uuid; anyone reads; anyone adds only an empty row (user_id '', email '',
  is_login false); only an authenticated user changes a row whose user_id is '' or their own,
  and only to their own id.
  Every request must carry the header apikey with the anonymous key.

Tests steer it through /__admin/ (no key needed):
  POST /__admin/reset            forget users, sessions, rows, the log, faults and settings
  GET  /__admin/log              the requests so far: method, path (with query), header names in
                                 order, body, and auth (anon, user:<id>, invalid or none)
  POST /__admin/clear_log
  POST /__admin/fault            {"path", "method"?, "status"?, "body"?, "content_type"?,
                                  "delay"?, "drop"?, "times"?, "after"?, "size"?}: after `after`
                                 matching requests (default 0) have passed, the next `times`
                                 (default 1; 0 for always) wait `delay` seconds, then lose their
                                 connection (drop) or get status and body (or, with size, a body
                                 of that many blanks), or else go on
  POST /__admin/clear_faults
  POST /__admin/rows             {"table", "rows"}: adds rows as they are
  GET  /__admin/rows?table=NAME  the rows of a table
  POST /__admin/config           {"token_lifetime": s, "confirm_email": bool, "max_rows": n,
                                  "delay": s (every request waits so long before its answer)}
  POST /__admin/confirm          {"email"}: confirms the address
  POST /__admin/users            {"email", "password", "id"?}: a confirmed user
  POST /__admin/expire_tokens    moves the clock past the lifetime of every access token issued

Usage: backend_standin.py --anon-key KEY [--port 0] [--token-lifetime SECONDS]
The chosen port is printed on the first line of standard output.
"""

import argparse
import base64
import datetime
import hashlib
import hmac
import json
import os
import re
import secrets
import socket
import sys
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TABLES = {
    "templates": {
        "key": ("user_id", "id"),
        "columns": [
            ("id", str),
            ("user_id", str),
            ("group_name", str),
            ("is_user", bool),
            ("placeholder", str),
            ("prefix", str),
            ("name", str),
            ("description", str),
            ("body", str),
            ("doc", str),
            ("created_at", int),
            ("shown_ts", int),
            ("metadata", str),
        ],
        "defaults": {},
    },
    "users": {
        "key": ("device_uuid",),
        "columns": [
            ("user_id", str),
            ("device_uuid", str),
            ("email", str),
            ("is_login", bool),
        ],
        "defaults": {"user_id": "", "email": "", "is_login": False},
    },
}


# Row-level security, as the README's policies: (role, uid, row) -> bool. A missing entry means no
# policy for that command: nothing is visible, nothing passes.
def own_row(role, uid, row):
    return role == "authenticated" and row.get("user_id") == uid


POLICIES = {
    "templates": {"select": own_row, "insert": own_row, "update_using": own_row,
                  "update_check": own_row},
    "users": {
        "select": lambda role, uid, row: True,
        "insert": lambda role, uid, row: (row.get("user_id") == "" and row.get("email") == ""
                                          and row.get("is_login") is False),
        "update_using": lambda role, uid, row: (role == "authenticated"
                                                and row.get("user_id") in ("", uid)),
        "update_check": own_row,
    },
}


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def iso(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%S.%fZ")


class ApiError(Exception):
    def __init__(self, status, body, headers=None):
        super().__init__(status)
        self.status = status
        self.body = body
        self.headers = headers or []


def auth_error(status, code, msg, **extra):
    body = {"code": status, "error_code": code, "msg": msg}
    body.update(extra)
    return ApiError(status, body)


def pg_error(status, code, message, details=None, hint=None):
    return ApiError(status, {"code": code, "details": details, "hint": hint, "message": message})


class State:
    def __init__(self, anon_key, token_lifetime):
        self.lock = threading.Lock()
        self.anon_key = anon_key
        self.default_lifetime = token_lifetime
        self.secret = secrets.token_bytes(32)
        self.reset()

    def reset(self):
        self.token_lifetime = self.default_lifetime
        self.confirm_email = True
        self.max_rows = 1000
        self.delay = 0.0
        self.clock_offset = 0.0
        self.users = {}  # email -> user record
        self.sessions = {}  # session id -> user id
        self.refresh_tokens = {}  # token -> {"session": id, "revoked": bool}
        self.rows = {name: [] for name in TABLES}
        self.log = []
        self.faults = []

    def now(self):
        return time.time() + self.clock_offset

    def user_by_id(self, user_id):
        for u in self.users.values():
            if u["id"] == user_id:
                return u
        return None

    def new_user(self, email, password, data=None, user_id=None, confirmed=False):
        now = iso(self.now())
        user = {
            "id": user_id or str(uuid.uuid4()),
            "email": email,
            "password": password,
            "created_at": now,
            "confirmation_sent_at": now,
            "email_confirmed_at": now if confirmed else None,
            "user_metadata": data if isinstance(data, dict) else {},
        }
        self.users[email] = user
        return user

    # Tokens ------------------------------------------------------------------------------------

    def sign(self, claims):
        header = b64url(compact({"alg": "HS256", "typ": "JWT"}).encode())
        payload = b64url(compact(claims).encode())
        signing_input = header + "." + payload
        signature = hmac.new(self.secret, signing_input.encode(), hashlib.sha256).digest()
        return signing_input + "." + b64url(signature)

    def verify(self, token):
        """The claims of a well-signed token, or (None, reason): "invalid" or "expired"."""
        parts = token.split(".")
        if len(parts) != 3:
            return None, "invalid"
        expected = hmac.new(self.secret, (parts[0] + "." + parts[1]).encode(),
                            hashlib.sha256).digest()
        try:
            if not hmac.compare_digest(expected, b64url_decode(parts[2])):
                return None, "invalid"
            claims = json.loads(b64url_decode(parts[1]))
        except (ValueError, TypeError):
            return None, "invalid"
        if not isinstance(claims, dict) or not isinstance(claims.get("exp"), int):
            return None, "invalid"
        if claims["exp"] <= self.now():
            return None, "expired"
        return claims, None

    def issue(self, user, session_id):
        now = int(self.now())
        lifetime = int(self.token_lifetime)
        claims = {
            "iss": "standin/auth/v1",
            "sub": user["id"],
            "aud": "authenticated",
            "exp": now + lifetime,
            "iat": now,
            "email": user["email"],
            "phone": "",
            "app_metadata": {"provider": "email", "providers": ["email"]},
            "user_metadata": user["user_metadata"],
            "role": "authenticated",
            "aal": "aal1",
            "amr": [{"method": "password", "timestamp": now}],
            "session_id": session_id,
            "is_anonymous": False,
        }
        refresh = secrets.token_urlsafe(9)
        self.refresh_tokens[refresh] = {"session": session_id, "revoked": False}
        user["last_sign_in_at"] = iso(now)
        return {
            "access_token": self.sign(claims),
            "token_type": "bearer",
            "expires_in": lifetime,
            "expires_at": now + lifetime,
            "refresh_token": refresh,
            "user": public_user(user),
        }

    def new_session(self, user):
        session_id = str(uuid.uuid4())
        self.sessions[session_id] = user["id"]
        return self.issue(user, session_id)

    def end_session(self, session_id):
        self.sessions.pop(session_id, None)
        for token, entry in list(self.refresh_tokens.items()):
            if entry["session"] == session_id:
                del self.refresh_tokens[token]


def public_user(user, obfuscated=False):
    out = {
        "id": str(uuid.uuid4()) if obfuscated else user["id"],
        "aud": "authenticated",
        "role": "authenticated",
        "email": user["email"],
        "phone": "",
        "confirmation_sent_at": user["confirmation_sent_at"],
        "app_metadata": {"provider": "email", "providers": ["email"]},
        "user_metadata": {} if obfuscated else user["user_metadata"],
        "identities": [],
        "created_at": user["created_at"],
        "updated_at": user["created_at"],
        "is_anonymous": False,
    }
    if user.get("email_confirmed_at") and not obfuscated:
        out["email_confirmed_at"] = user["email_confirmed_at"]
        out["confirmed_at"] = user["email_confirmed_at"]
    if user.get("last_sign_in_at") and not obfuscated:
        out["last_sign_in_at"] = user["last_sign_in_at"]
    if not obfuscated:
        out["identities"] = [{
            "identity_id": user["id"], "id": user["id"], "user_id": user["id"],
            "identity_data": {"email": user["email"], "email_verified": False,
                              "phone_verified": False, "sub": user["id"]},
            "provider": "email", "created_at": user["created_at"],
            "updated_at": user["created_at"], "email": user["email"]}]
    return out


EMAIL = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin"
    sys_version = ""

    def log_message(self, fmt, *args):  # quiet
        pass

    # Entry points -------------------------------------------------------------------------------

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PATCH(self):
        self.handle_any("PATCH")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def handle_any(self, method):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        if path.startswith("/__admin/"):
            self.admin(method, path, parsed.query, raw)
            return
        with state.lock:
            state.log.append(
                {
                    "method": method,
                    "path": self.path,
                    "headers": [name for name in self.headers.keys()],
                    "body": raw.decode("utf-8", "replace"),
                    "auth": self.credentials(),
                }
            )
            fault = self.take_fault(method, path)
            delay = state.delay
        if delay:
            time.sleep(delay)
        if fault is not None:
            if fault.get("delay"):
                time.sleep(float(fault["delay"]))
            if fault.get("drop"):
                self.drop_connection()
                return
            if fault.get("size") is not None:
                self.send_raw(int(fault.get("status", 200)), b" " * int(fault["size"]),
                              fault.get("content_type", "application/json"))
                return
            if fault.get("status") is not None:
                body = fault.get("body", "")
                if not isinstance(body, str):
                    body = compact(body)
                self.send_raw(int(fault["status"]), body.encode("utf-8"),
                              fault.get("content_type", "application/json"))
                return
        headers = []
        try:
            apikey = self.headers.get("apikey")
            if apikey is None:
                raise ApiError(401, {"message": "No API key found in request",
                                     "hint": "No `apikey` request header or url param was found."})
            if apikey != state.anon_key:
                raise ApiError(401, {"message": "Invalid API key",
                                     "hint": "Double check your Supabase `anon` or `service_role` API key."})
            status, body, headers = self.route(method, path, parsed.query, raw)
        except ApiError as e:
            status, body, headers = e.status, e.body, e.headers
        if body is None:
            self.send_raw(status, b"", None, headers)
        else:
            self.send_raw(status, compact(body).encode("utf-8"), "application/json", headers)

    def take_fault(self, method, path):
        faults = self.server.state.faults
        for i, f in enumerate(faults):
            if f.get("path") != path:
                continue
            if f.get("method") and f["method"] != method:
                continue
            if int(f.get("after", 0)) > 0:
                f["after"] = int(f["after"]) - 1
                continue
            times = int(f.get("times", 1))
            if times > 0:
                if times == 1:
                    del faults[i]
                else:
                    f["times"] = times - 1
            return f
        return None

    def drop_connection(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def send_raw(self, status, data, content_type, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if content_type and status != 204:
            self.send_header("Content-Type", content_type)
        if status != 204:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status != 204 and data:
            try:
                self.wfile.write(data)
            except OSError:
                self.close_connection = True

    # Admin -------------------------------------------------------------------------------------

    def admin(self, method, path, query, raw):
        state = self.server.state
        body = json.loads(raw) if raw else {}
        out = {}
        with state.lock:
            if path == "/__admin/reset":
                state.reset()
            elif path == "/__admin/log":
                out = state.log
            elif path == "/__admin/clear_log":
                state.log = []
            elif path == "/__admin/fault":
                state.faults.append(body)
            elif path == "/__admin/clear_faults":
                state.faults = []
            elif path == "/__admin/rows" and method == "POST":
                state.rows[body["table"]].extend(body["rows"])
            elif path == "/__admin/rows":
                table = urllib.parse.parse_qs(query)["table"][0]
                out = state.rows[table]
            elif path == "/__admin/config":
                if "token_lifetime" in body:
                    state.token_lifetime = float(body["token_lifetime"])
                if "confirm_email" in body:
                    state.confirm_email = bool(body["confirm_email"])
                if "max_rows" in body:
                    state.max_rows = int(body["max_rows"])
                if "delay" in body:
                    state.delay = float(body["delay"])
            elif path == "/__admin/confirm":
                user = state.users.get(body.get("email"))
                if user is None:
                    self.send_raw(404, b"{}", "application/json")
                    return
                user["email_confirmed_at"] = iso(state.now())
            elif path == "/__admin/users":
                user = state.new_user(body["email"], body["password"], user_id=body.get("id"),
                                      confirmed=True)
                out = public_user(user)
            elif path == "/__admin/expire_tokens":
                state.clock_offset += state.token_lifetime + 1
            else:
                self.send_raw(404, b"{}", "application/json")
                return
            data = compact(out).encode("utf-8")
        self.send_raw(200, data, "application/json")

    # Routes ------------------------------------------------------------------------------------

    def route(self, method, path, query, raw):
        state = self.server.state
        with state.lock:
            if path == "/auth/v1/signup" and method == "POST":
                return self.signup(raw) + ([],)
            if path == "/auth/v1/token" and method == "POST":
                return self.token(query, raw) + ([],)
            if path == "/auth/v1/user" and method == "GET":
                user, _ = self.auth_session()
                return 200, public_user(user), []
            if path == "/auth/v1/logout" and method == "POST":
                return self.logout(query) + ([],)
            if path.startswith("/rest/v1/"):
                return self.rest(method, path[len("/rest/v1/"):], query, raw)
        raise ApiError(404, {"code": 404, "error_code": "not_found", "msg": "no route"})

    def auth_json(self, raw):
        try:
            value = json.loads(raw) if raw else {}
        except ValueError:
            raise auth_error(400, "bad_json", "Could not parse request body as JSON")
        return value if isinstance(value, dict) else {}

    def signup(self, raw):
        state = self.server.state
        body = self.auth_json(raw)
        email = body.get("email")
        password = body.get("password")
        if not isinstance(email, str) or not EMAIL.match(email):
            raise auth_error(400, "validation_failed",
                             "Unable to validate email address: invalid format")
        if not isinstance(password, str) or password == "":
            raise auth_error(422, "validation_failed", "Signup requires a valid password")
        if len(password) < 6:
            raise auth_error(422, "weak_password", "Password should be at least 6 characters.",
                             weak_password={"reasons": ["length"]})
        existing = state.users.get(email)
        if existing is not None:
            if state.confirm_email:
                # The service does not tell whether the address is registered.
                return 200, public_user(existing, obfuscated=True)
            raise auth_error(422, "user_already_exists", "User already registered")
        user = state.new_user(email, password, body.get("data"), confirmed=not state.confirm_email)
        if state.confirm_email:
            return 200, public_user(user)
        return 200, state.new_session(user)

    def token(self, query, raw):
        state = self.server.state
        grant = urllib.parse.parse_qs(query).get("grant_type", [""])[0]
        body = self.auth_json(raw)
        if grant == "password":
            user = state.users.get(body.get("email"))
            if user is None or user["password"] != body.get("password"):
                raise auth_error(400, "invalid_credentials", "Invalid login credentials")
            if not user["email_confirmed_at"]:
                raise auth_error(400, "email_not_confirmed", "Email not confirmed")
            return 200, state.new_session(user)
        if grant == "refresh_token":
            token = body.get("refresh_token")
            entry = state.refresh_tokens.get(token) if isinstance(token, str) else None
            if entry is None:
                raise auth_error(400, "refresh_token_not_found",
                                 "Invalid Refresh Token: Refresh Token Not Found")
            if entry["revoked"]:
                # A used refresh token presented again: every refresh token of its session is
                # revoked.
                for other in state.refresh_tokens.values():
                    if other["session"] == entry["session"]:
                        other["revoked"] = True
                raise auth_error(400, "refresh_token_already_used",
                                 "Invalid Refresh Token: Already Used")
            user = state.user_by_id(state.sessions.get(entry["session"]))
            if user is None:
                raise auth_error(400, "refresh_token_not_found",
                                 "Invalid Refresh Token: Refresh Token Not Found")
            entry["revoked"] = True
            return 200, state.issue(user, entry["session"])
        raise auth_error(400, "validation_failed", "unsupported_grant_type")

    def bearer(self):
        value = self.headers.get("Authorization")
        if value is None:
            return None
        if not value.startswith("Bearer "):
            return ""
        return value[len("Bearer "):]

    def credentials(self):
        """Which credentials the request carried: anon, user:<id>, invalid or none."""
        token = self.bearer()
        state = self.server.state
        if token is None:
            return "none"
        if token == state.anon_key:
            return "anon"
        claims, _ = state.verify(token)
        if claims is None or not isinstance(claims.get("sub"), str):
            return "invalid"
        return "user:" + claims["sub"]

    def auth_session(self):
        """The user and session of the request's access token, as /auth/v1/user checks them."""
        state = self.server.state
        token = self.bearer()
        if not token:
            raise auth_error(401, "no_authorization", "This endpoint requires a valid Bearer token")
        claims, why = state.verify(token)
        if claims is None:
            reason = "token is expired" if why == "expired" else "signature is invalid"
            raise auth_error(403, "bad_jwt",
                             "invalid JWT: unable to parse or verify signature, " + reason)
        user = state.user_by_id(claims.get("sub"))
        if user is None:
            raise auth_error(404, "user_not_found", "User from sub claim in JWT does not exist")
        session_id = claims.get("session_id")
        if session_id not in state.sessions:
            raise auth_error(403, "session_not_found",
                             "Session from session_id claim in JWT does not exist")
        return user, session_id

    def logout(self, query):
        state = self.server.state
        user, session_id = self.auth_session()
        scope = urllib.parse.parse_qs(query).get("scope", ["global"])[0]
        if scope not in ("global", "local", "others"):
            raise auth_error(400, "validation_failed", "Unsupported logout scope")
        for sid, uid in list(state.sessions.items()):
            if uid != user["id"]:
                continue
            if scope == "global" or (scope == "local") == (sid == session_id):
                state.end_session(sid)
        return 204, None

    # Tables ------------------------------------------------------------------------------------

    def role(self):
        """("anon", None) or ("authenticated", user id), as PostgREST reads the JWT."""
        token = self.bearer()
        state = self.server.state
        if token is None or token == state.anon_key:
            return "anon", None
        claims, why = state.verify(token)
        if claims is None:
            if why == "expired":
                raise pg_error(401, "PGRST303", "JWT expired")
            raise pg_error(401, "PGRST301", "No suitable key or wrong key type")
        if claims.get("role") != "authenticated":
            raise pg_error(401, "PGRST301", "No suitable key or wrong key type")
        return "authenticated", claims.get("sub")

    @staticmethod
    def columns(table):
        return [c for c, _ in TABLES[table]["columns"]]

    def parse_query(self, table, method, query):
        names = self.columns(table)
        q = {"filters": [], "order": [], "limit": None, "offset": 0, "on_conflict": None}
        for key, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
            if key == "select":
                if value != "*":
                    raise pg_error(400, "PGRST100", "only select=* is served here")
            elif key == "order":
                for part in value.split(","):
                    pieces = part.split(".")
                    if pieces[0] not in names:
                        raise pg_error(400, "42703", "column %s.%s does not exist" % (table, pieces[0]))
                    desc = len(pieces) > 1 and pieces[1] == "desc"
                    q["order"].append((pieces[0], desc))
            elif key in ("limit", "offset"):
                if not value.isdigit():
                    raise pg_error(400, "PGRST100",
                                   '"failed to parse %s parameter (%s)"' % (key, value))
                q[key] = int(value)
            elif key == "on_conflict":
                q["on_conflict"] = tuple(v.strip() for v in value.split(","))
            elif key == "columns":
                for column in value.split(","):
                    if column.strip('"') not in names:
                        raise pg_error(400, "PGRST204",
                                       "Could not find the '%s' column of '%s' in the schema cache"
                                       % (column.strip('"'), table))
            elif key not in names:
                raise pg_error(400, "42703", "column %s.%s does not exist" % (table, key))
            elif not value.startswith("eq."):
                raise pg_error(400, "PGRST100", "only eq filters are served here")
            else:
                q["filters"].append((key, value[3:]))
        rng = self.headers.get("Range")
        if rng and method == "GET":
            m = re.match(r"^\s*(\d+)-(\d*)\s*$", rng)
            if m:
                first = int(m.group(1))
                q["offset"] = max(q["offset"], first)
                if m.group(2):
                    span = int(m.group(2)) - first + 1
                    q["limit"] = span if q["limit"] is None else min(q["limit"], span)
        return q

    @staticmethod
    def matches(row, filters):
        for column, value in filters:
            cell = row.get(column)
            if isinstance(cell, bool):
                cell = "true" if cell else "false"
            if str(cell) != value:
                return False
        return True

    def check_row(self, table, row, partial):
        spec = TABLES[table]
        if not isinstance(row, dict):
            raise pg_error(400, "PGRST102", "Empty or invalid json")
        types = dict(spec["columns"])
        for key, value in row.items():
            if key not in types:
                raise pg_error(400, "PGRST204",
                               "Could not find the '%s' column of '%s' in the schema cache" % (key, table))
            want = types[key]
            if value is None:
                raise pg_error(400, "23502",
                               'null value in column "%s" of relation "%s" violates not-null constraint' % (key, table))
            ok = isinstance(value, want) and (want is bool or not isinstance(value, bool))
            if not ok:
                raise pg_error(400, "22P02", "invalid input syntax for column %s" % key)
        if not partial:
            for name, _ in spec["columns"]:
                if name not in row and name not in spec["defaults"]:
                    raise pg_error(400, "23502",
                                   'null value in column "%s" of relation "%s" violates not-null constraint' % (name, table))

    @staticmethod
    def ordered(table, row):
        defaults = TABLES[table]["defaults"]
        return {name: row.get(name, defaults.get(name)) for name, _ in TABLES[table]["columns"]}

    @staticmethod
    def key_of(table, row):
        return tuple(row.get(c) for c in TABLES[table]["key"])

    @staticmethod
    def rls_violation(table, role, using=False):
        what = " (USING expression)" if using else ""
        return pg_error(401 if role == "anon" else 403, "42501",
                        'new row violates row-level security policy%s for table "%s"' % (what, table))

    @staticmethod
    def duplicate(table, key):
        columns = TABLES[table]["key"]
        return pg_error(409, "23505",
                        'duplicate key value violates unique constraint "%s_pkey"' % table,
                        "Key (%s)=(%s) already exists." % (", ".join(columns),
                                                           ", ".join(str(k) for k in key)))

    @staticmethod
    def prefer(headers):
        out = set()
        for value in headers.get_all("Prefer") or []:
            for part in value.split(","):
                out.add(part.strip())
        return out

    def rest(self, method, table, query, raw):
        state = self.server.state
        if table not in TABLES:
            raise pg_error(404, "42P01", 'relation "public.%s" does not exist' % table)
        role, uid = self.role()
        policy = POLICIES[table]
        q = self.parse_query(table, method, query)
        rows = state.rows[table]
        prefer = self.prefer(self.headers)
        representation = "return=representation" in prefer
        if method == "GET":
            found = [r for r in rows if policy["select"](role, uid, r)
                     and self.matches(r, q["filters"])]
            for column, desc in reversed(q["order"]):
                found.sort(key=lambda r: r.get(column), reverse=desc)
            total = len(found)
            offset = q["offset"]
            limit = state.max_rows if q["limit"] is None else min(q["limit"], state.max_rows)
            counted = "count=exact" in prefer
            if counted and offset > 0 and offset >= total:
                raise pg_error(416, "PGRST103", "Requested range not satisfiable",
                               "An offset of %d was requested, but there are only %d rows."
                               % (offset, total))
            page = [self.ordered(table, r) for r in found[offset:offset + limit]]
            total_text = str(total) if counted else "*"
            if page:
                content_range = "%d-%d/%s" % (offset, offset + len(page) - 1, total_text)
            else:
                content_range = "*/%s" % total_text
            partial = counted and len(page) < total
            return (206 if partial else 200), page, [("Content-Range", content_range)]
        if method == "POST":
            return self.insert(table, role, uid, q, prefer, raw, representation)
        if method == "PATCH":
            try:
                changes = json.loads(raw)
            except ValueError:
                raise pg_error(400, "PGRST102", "Empty or invalid json")
            self.check_row(table, changes, partial=True)
            updated = []
            for r in rows:
                if not (self.matches(r, q["filters"]) and policy["update_using"](role, uid, r)):
                    continue
                candidate = dict(r)
                candidate.update(changes)
                if not policy["update_check"](role, uid, candidate):
                    raise self.rls_violation(table, role)
                new_key = self.key_of(table, candidate)
                if new_key != self.key_of(table, r) and any(
                        self.key_of(table, o) == new_key for o in rows):
                    raise self.duplicate(table, new_key)
                updated.append((r, candidate))
            for r, candidate in updated:
                r.clear()
                r.update(self.ordered(table, candidate))
            if representation:
                return 200, [self.ordered(table, c) for _, c in updated], []
            return 204, None, []
        raise pg_error(405, "PGRST117", "Unsupported HTTP method")

    def insert(self, table, role, uid, q, prefer, raw, representation):
        state = self.server.state
        policy = POLICIES[table]
        rows = state.rows[table]
        try:
            body = json.loads(raw)
        except ValueError:
            raise pg_error(400, "PGRST102", "Empty or invalid json")
        new_rows = body if isinstance(body, list) else [body]
        if isinstance(body, list) and new_rows:
            keys = set(new_rows[0].keys()) if isinstance(new_rows[0], dict) else None
            for row in new_rows:
                if not isinstance(row, dict) or set(row.keys()) != keys:
                    raise pg_error(400, "PGRST102", "All object keys must match")
        for row in new_rows:
            self.check_row(table, row, partial=False)
        merge = "resolution=merge-duplicates" in prefer
        ignore = "resolution=ignore-duplicates" in prefer
        key_columns = TABLES[table]["key"]
        if (merge or ignore) and q["on_conflict"] is not None and \
                set(q["on_conflict"]) != set(key_columns):
            raise pg_error(400, "42P10",
                           "there is no unique or exclusion constraint matching the ON CONFLICT target")
        index = {self.key_of(table, r): r for r in rows}
        plan = []  # (existing row or None, new row); applied only when every row passes
        touched = set()
        for row in new_rows:
            full = self.ordered(table, row)
            key = self.key_of(table, full)
            existing = index.get(key)
            if existing is None or not (merge or ignore):
                if not policy["insert"](role, uid, full):
                    raise self.rls_violation(table, role)
                if existing is not None or key in touched:
                    raise self.duplicate(table, key)
                plan.append((None, full))
            elif ignore:
                continue
            else:
                if key in touched:
                    raise pg_error(500, "21000",
                                   "ON CONFLICT DO UPDATE command cannot affect row a second time")
                if not policy["update_using"](role, uid, existing):
                    raise self.rls_violation(table, role, using=True)
                candidate = dict(existing)
                candidate.update(row)
                if not policy["update_check"](role, uid, candidate):
                    raise self.rls_violation(table, role)
                plan.append((existing, self.ordered(table, candidate)))
            touched.add(key)
        written = []
        for existing, row in plan:
            if existing is None:
                rows.append(row)
            else:
                existing.clear()
                existing.update(row)
            written.append(dict(row))
        if representation:
            return 201, [r for r in written if policy["select"](role, uid, r)], []
        return 201, None, []


def main():
    parser = argparse.ArgumentParser(description="Local stand-in for the backend (tests only).")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--anon-key", required=True)
    parser.add_argument("--token-lifetime", type=float, default=3600.0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = State(args.anon_key, args.token_lifetime)
    print(server.server_address[1], flush=True)
    # Ends with the process that started it, should that one die without stopping it.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
