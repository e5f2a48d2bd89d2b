#!/usr/bin/env python3
"""A local stand-in for the hosted backend, for the tests.

It speaks the part of the backend's protocol that the core's client uses:

  /auth/v1/signup, /auth/v1/token (grant_type=password and refresh_token), /auth/v1/user,
  /auth/v1/logout, with opaque random tokens; access tokens expire after a settable lifetime,
  refresh tokens are used up by one exchange;
  /rest/v1/templates and /rest/v1/users with select=* and col=eq.value filters
  (percent-decoded), Prefer: return=representation, 201/200/204, and 409 with code "23505" on a
  duplicate key.

Every request must carry the header apikey with the anonymous key. Template rows are kept to
their owner as row-level security would: with a user's access token a request sees and writes only
rows whose user_id is that user's id; with the anonymous key it sees none and writes none.

Tests steer it through /__admin/ (no key needed):
  POST /__admin/reset            forget users, tokens, rows, the log and the faults
  GET  /__admin/log              the requests so far: method, path (with query), header names in
                                 order, body, and auth (which credentials: anon, user:<id>,
                                 invalid or none)
  POST /__admin/clear_log
  POST /__admin/fault            {"path", "method"?, "status"?, "body"?, "content_type"?,
                                  "delay"?, "drop"?, "times"?}: the next `times` (default 1; 0
                                 for always) matching requests wait `delay` seconds, then lose
                                 their connection (drop) or get status and body, or else go on
  POST /__admin/clear_faults
  POST /__admin/rows             {"table", "rows"}: adds rows as they are
  GET  /__admin/rows?table=NAME  the rows of a table
  POST /__admin/config           {"token_lifetime": seconds, "template_rls": bool}; with
                                 template_rls false the anonymous key reaches every template row
  POST /__admin/expire_tokens    every access token expires now

Usage: backend_standin.py --anon-key KEY [--port 0] [--token-lifetime SECONDS]
The chosen port is printed on the first line of standard output.
"""

import argparse
import datetime
import json
import os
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
        "key": "id",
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
        "owned": True,
    },
    "users": {
        "key": "device_uuid",
        "columns": [
            ("user_id", str),
            ("device_uuid", str),
            ("email", str),
            ("is_login", bool),
        ],
        "owned": False,
    },
}


def now_iso():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


class State:
    def __init__(self, anon_key, token_lifetime):
        self.lock = threading.Lock()
        self.anon_key = anon_key
        self.default_lifetime = token_lifetime
        self.reset()

    def reset(self):
        self.token_lifetime = self.default_lifetime
        self.template_rls = True  # off: the anonymous key reaches every template row
        self.users = {}  # email -> user record
        self.access_tokens = {}  # token -> (user id, expiry time)
        self.refresh_tokens = {}  # token -> user id
        self.rows = {name: [] for name in TABLES}
        self.log = []
        self.faults = []

    def user_by_id(self, user_id):
        for u in self.users.values():
            if u["id"] == user_id:
                return u
        return None

    def new_session(self, user):
        access = secrets.token_urlsafe(24)
        refresh = secrets.token_urlsafe(16)
        lifetime = self.token_lifetime
        self.access_tokens[access] = (user["id"], time.monotonic() + lifetime)
        self.refresh_tokens[refresh] = user["id"]
        return {
            "access_token": access,
            "token_type": "bearer",
            "expires_in": int(lifetime),
            "expires_at": int(time.time() + lifetime),
            "refresh_token": refresh,
            "user": public_user(user),
        }

    def user_of_token(self, token):
        entry = self.access_tokens.get(token)
        if entry is None or time.monotonic() >= entry[1]:
            return None
        return self.user_by_id(entry[0])


def public_user(user):
    return {
        "id": user["id"],
        "aud": "authenticated",
        "role": "authenticated",
        "email": user["email"],
        "email_confirmed_at": user["created_at"],
        "phone": "",
        "app_metadata": {"provider": "email", "providers": ["email"]},
        "user_metadata": user["user_metadata"],
        "identities": [],
        "created_at": user["created_at"],
        "updated_at": user["created_at"],
    }


class ApiError(Exception):
    def __init__(self, status, body):
        super().__init__(status)
        self.status = status
        self.body = body


def pg_error(status, code, message, details=None):
    return ApiError(status, {"code": code, "details": details, "hint": None, "message": message})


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
        if fault is not None:
            if fault.get("delay"):
                time.sleep(float(fault["delay"]))
            if fault.get("drop"):
                self.drop_connection()
                return
            if fault.get("status") is not None:
                body = fault.get("body", "")
                if not isinstance(body, str):
                    body = json.dumps(body)
                self.send_raw(int(fault["status"]), body.encode("utf-8"),
                              fault.get("content_type", "application/json"))
                return
        try:
            if self.headers.get("apikey") != state.anon_key:
                raise ApiError(401, {"message": "Invalid API key",
                                     "hint": "Double check your Supabase `anon` or `service_role` API key."})
            status, body = self.route(method, path, parsed.query, raw)
        except ApiError as e:
            status, body = e.status, e.body
        if body is None:
            self.send_raw(status, b"", None)
        else:
            self.send_raw(status, json.dumps(body).encode("utf-8"), "application/json")

    def take_fault(self, method, path):
        faults = self.server.state.faults
        for i, f in enumerate(faults):
            if f.get("path") != path:
                continue
            if f.get("method") and f["method"] != method:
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

    def send_raw(self, status, data, content_type):
        self.send_response(status)
        if content_type and status != 204:
            self.send_header("Content-Type", content_type)
        if status != 204:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status != 204 and data:
            self.wfile.write(data)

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
                if "template_rls" in body:
                    state.template_rls = bool(body["template_rls"])
            elif path == "/__admin/expire_tokens":
                for token, (uid, _) in list(state.access_tokens.items()):
                    state.access_tokens[token] = (uid, 0.0)
            else:
                self.send_raw(404, b"{}", "application/json")
                return
            data = json.dumps(out).encode("utf-8")
        self.send_raw(200, data, "application/json")

    # Routes ------------------------------------------------------------------------------------

    def route(self, method, path, query, raw):
        state = self.server.state
        with state.lock:
            if path == "/auth/v1/signup" and method == "POST":
                return self.signup(raw)
            if path == "/auth/v1/token" and method == "POST":
                return self.token(query, raw)
            if path == "/auth/v1/user" and method == "GET":
                user = self.bearer_user()
                return 200, public_user(user)
            if path == "/auth/v1/logout" and method == "POST":
                return self.logout()
            if path.startswith("/rest/v1/"):
                return self.rest(method, path[len("/rest/v1/"):], query, raw)
        raise ApiError(404, {"message": "no route"})

    def json_body(self, raw):
        try:
            value = json.loads(raw)
        except ValueError:
            raise pg_error(400, "PGRST102", "Empty or invalid json")
        return value

    def signup(self, raw):
        state = self.server.state
        body = self.json_body(raw)
        email = body.get("email") if isinstance(body, dict) else None
        password = body.get("password") if isinstance(body, dict) else None
        if not isinstance(email, str) or "@" not in email or not isinstance(password, str):
            raise ApiError(400, {"code": 400, "error_code": "validation_failed",
                                 "msg": "Unable to validate email address: invalid format"})
        if len(password) < 6:
            raise ApiError(422, {"code": 422, "error_code": "weak_password",
                                 "msg": "Password should be at least 6 characters."})
        if email in state.users:
            raise ApiError(422, {"code": 422, "error_code": "user_already_exists",
                                 "msg": "User already registered"})
        user = {
            "id": str(uuid.uuid4()),
            "email": email,
            "password": password,
            "created_at": now_iso(),
            "user_metadata": body.get("data") or {},
        }
        state.users[email] = user
        return 200, state.new_session(user)

    def token(self, query, raw):
        state = self.server.state
        grant = urllib.parse.parse_qs(query).get("grant_type", [""])[0]
        body = self.json_body(raw)
        if not isinstance(body, dict):
            body = {}
        if grant == "password":
            user = state.users.get(body.get("email"))
            if user is None or user["password"] != body.get("password"):
                raise ApiError(400, {"error": "invalid_grant",
                                     "error_description": "Invalid login credentials"})
            return 200, state.new_session(user)
        if grant == "refresh_token":
            user_id = state.refresh_tokens.pop(body.get("refresh_token"), None)
            user = state.user_by_id(user_id) if user_id else None
            if user is None:
                raise ApiError(400, {"error": "invalid_grant",
                                     "error_description": "Invalid Refresh Token: Refresh Token Not Found"})
            return 200, state.new_session(user)
        raise ApiError(400, {"error": "unsupported_grant_type",
                             "error_description": "unsupported grant type"})

    def credentials(self):
        """Which credentials the request carried: anon, user:<id>, invalid or none."""
        token = self.bearer()
        if token is None:
            return "none"
        if token == self.server.state.anon_key:
            return "anon"
        user = self.server.state.user_of_token(token)
        return "user:" + user["id"] if user else "invalid"

    def bearer(self):
        value = self.headers.get("Authorization") or ""
        if not value.startswith("Bearer "):
            return None
        return value[len("Bearer "):]

    def bearer_user(self):
        user = self.server.state.user_of_token(self.bearer() or "")
        if user is None:
            raise ApiError(401, {"code": 401, "error_code": "bad_jwt",
                                 "msg": "invalid JWT: unable to parse or verify signature, token is expired"})
        return user

    def logout(self):
        state = self.server.state
        user = self.bearer_user()
        state.access_tokens.pop(self.bearer(), None)
        for token, uid in list(state.refresh_tokens.items()):
            if uid == user["id"]:
                del state.refresh_tokens[token]
        return 204, None

    # Tables ------------------------------------------------------------------------------------

    def role(self):
        """None for the anonymous key (or no Authorization), else the user's id."""
        token = self.bearer()
        state = self.server.state
        if token is None or token == state.anon_key:
            return None
        user = state.user_of_token(token)
        if user is None:
            raise pg_error(401, "PGRST301", "JWT expired")
        return user["id"]

    def filters(self, table, query):
        spec = TABLES[table]
        names = [c for c, _ in spec["columns"]]
        out = []
        for key, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
            if key == "select":
                if value != "*":
                    raise pg_error(400, "PGRST100", "only select=* is served here")
                continue
            if key not in names:
                raise pg_error(400, "42703", "column %s.%s does not exist" % (table, key))
            if not value.startswith("eq."):
                raise pg_error(400, "PGRST100", "only eq filters are served here")
            out.append((key, value[3:]))
        return out

    @staticmethod
    def matches(row, filters):
        for column, value in filters:
            cell = row.get(column)
            if isinstance(cell, bool):
                cell = "true" if cell else "false"
            if str(cell) != value:
                return False
        return True

    def visible(self, table, row, uid):
        if not TABLES[table]["owned"] or (uid is None and not self.server.state.template_rls):
            return True
        return uid is not None and row.get("user_id") == uid

    def check_row(self, table, row, partial):
        spec = TABLES[table]
        if not isinstance(row, dict):
            raise pg_error(400, "PGRST102", "All object keys must match")
        types = dict(spec["columns"])
        for key, value in row.items():
            if key not in types:
                raise pg_error(400, "PGRST204",
                               "Could not find the '%s' column of '%s' in the schema cache" % (key, table))
            want = types[key]
            ok = isinstance(value, want) and (want is bool or not isinstance(value, bool))
            if not ok:
                raise pg_error(400, "22P02", "invalid input syntax for column %s" % key)
        if not partial:
            for name, _ in spec["columns"]:
                if name not in row:
                    raise pg_error(400, "23502",
                                   'null value in column "%s" of relation "%s" violates not-null constraint' % (name, table))

    @staticmethod
    def ordered(table, row):
        return {name: row.get(name) for name, _ in TABLES[table]["columns"]}

    def rls_check(self, table, row, uid):
        if uid is None and not self.server.state.template_rls:
            return
        if TABLES[table]["owned"] and (uid is None or row.get("user_id") != uid):
            raise pg_error(403 if uid is not None else 401, "42501",
                           'new row violates row-level security policy for table "%s"' % table)

    def rest(self, method, table, query, raw):
        state = self.server.state
        if table not in TABLES:
            raise pg_error(404, "42P01", 'relation "public.%s" does not exist' % table)
        uid = self.role()
        filters = self.filters(table, query)
        rows = state.rows[table]
        key = TABLES[table]["key"]
        representation = "return=representation" in (self.headers.get("Prefer") or "")
        if method == "GET":
            found = [self.ordered(table, r) for r in rows
                     if self.visible(table, r, uid) and self.matches(r, filters)]
            return 200, found
        if method == "POST":
            body = self.json_body(raw)
            new_rows = body if isinstance(body, list) else [body]
            for row in new_rows:
                self.check_row(table, row, partial=False)
                self.rls_check(table, row, uid)
            keys = {r.get(key) for r in rows}
            for row in new_rows:
                if row[key] in keys:
                    raise pg_error(409, "23505",
                                   'duplicate key value violates unique constraint "%s_pkey"' % table,
                                   "Key (%s)=(%s) already exists." % (key, row[key]))
                keys.add(row[key])
            stored = [self.ordered(table, r) for r in new_rows]
            rows.extend(stored)
            return 201, (stored if representation else None)
        if method == "PATCH":
            changes = self.json_body(raw)
            self.check_row(table, changes, partial=True)
            targets = [r for r in rows if self.visible(table, r, uid) and self.matches(r, filters)]
            updated = []
            for r in targets:
                candidate = dict(r)
                candidate.update(changes)
                self.rls_check(table, candidate, uid)
                if candidate[key] != r[key] and any(o[key] == candidate[key] for o in rows):
                    raise pg_error(409, "23505",
                                   'duplicate key value violates unique constraint "%s_pkey"' % table,
                                   "Key (%s)=(%s) already exists." % (key, candidate[key]))
                updated.append((r, candidate))
            for r, candidate in updated:
                r.clear()
                r.update(self.ordered(table, candidate))
            if representation:
                return 200, [self.ordered(table, c) for _, c in updated]
            return 204, None
        raise pg_error(405, "PGRST117", "Unsupported HTTP method")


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
