#!/usr/bin/env python3
"""The README's SQL on a real PostgreSQL, and the same row-level-security cases against the stand-in.

Starts a throw-away PostgreSQL cluster (Debian's postgresql package) on a Unix socket in a temporary
folder, run by an unprivileged user when started as root, imitates the hosted service's roles
(anon, authenticated) and auth.uid() (it reads the setting request.jwt.claim.sub), applies the SQL
block of the README's "Backend account" section, and plays one table of cases as SQL there and as
REST requests against tools/backend_standin.py. Each case must end the same on both: so many rows
seen or written, refused by a policy, or a duplicate key. The cluster and the stand-in are stopped
and the folder removed at the end.

Usage: readme_sql_test.py README.md tools/backend_standin.py
"""

import glob
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request

ANN = "11111111-1111-4111-8111-111111111111"
BOB = "22222222-2222-4222-8222-222222222222"
ANON_KEY = "readme-sql-anon-key"

# What the hosted service sets up before a project's own SQL runs.
SUPABASE_SETUP = """
create role anon nologin;
create role authenticated nologin;
create schema auth;
create function auth.uid() returns uuid language sql stable as $$
  select nullif(current_setting('request.jwt.claim.sub', true), '')::uuid
$$;
grant usage on schema public to anon, authenticated;
grant usage on schema auth to anon, authenticated;
alter default privileges in schema public grant all on tables to anon, authenticated;
"""

TEMPLATE_COLUMNS = ["id", "user_id", "group_name", "is_user", "placeholder", "prefix", "name",
                    "description", "body", "doc", "created_at", "shown_ts", "metadata"]


def template(user_id, snippet_id, body="body"):
    return {"id": snippet_id, "user_id": user_id, "group_name": "g", "is_user": True,
            "placeholder": ":x", "prefix": "", "name": "n", "description": "", "body": body,
            "doc": "", "created_at": 1, "shown_ts": 1, "metadata": "{}"}


def device(device_uuid, user_id="", email="", is_login=False):
    return {"user_id": user_id, "device_uuid": device_uuid, "email": email, "is_login": is_login}


# (who, operation, table, argument, expected). who: "anon", ANN or BOB. Operations:
#   select  {column: value} filters           -> rows seen
#   insert  [rows]                            -> rows written
#   upsert  [rows] (on the table's key)       -> rows written
#   update  ({column: value} filters, changes) -> rows changed
# expected: a row count, "denied" (a row-level-security policy refused) or "duplicate".
CASES = [
    # users: anyone registers an empty device row and reads device rows.
    ("anon", "insert", "users", [device("d1")], 1),
    ("anon", "insert", "users", [device("d2", user_id=ANN)], "denied"),
    ("anon", "insert", "users", [device("d2", email="x@example.com")], "denied"),
    ("anon", "insert", "users", [device("d2", is_login=True)], "denied"),
    (ANN, "insert", "users", [device("d3")], 1),
    ("anon", "select", "users", {"device_uuid": "d1"}, 1),
    # Only a signed-in user changes a device row: an empty one or their own, to their own id.
    ("anon", "update", "users", ({"device_uuid": "d1"}, {"email": "x@example.com"}), 0),
    (BOB, "update", "users", ({"device_uuid": "d1"}, device("d1", ANN, "ann@x", True)), "denied"),
    (ANN, "update", "users", ({"device_uuid": "d1"}, device("d1", ANN, "ann@x", True)), 1),
    (ANN, "update", "users", ({"device_uuid": "d1"}, device("d1", ANN, "ann@y", True)), 1),
    (BOB, "update", "users", ({"device_uuid": "d1"}, device("d1", BOB, "bob@x", True)), 0),
    (ANN, "update", "users", ({"device_uuid": "d1"}, device("d1", "", "", False)), "denied"),
    ("anon", "select", "users", {"user_id": ANN}, 1),
    # templates: each signed-in user reads and writes only their own rows, keyed (user_id, id).
    (ANN, "insert", "templates", [template(ANN, "t1")], 1),
    (BOB, "insert", "templates", [template(BOB, "t1")], 1),
    (ANN, "insert", "templates", [template(ANN, "t1")], "duplicate"),
    (ANN, "insert", "templates", [template(BOB, "t2")], "denied"),
    ("anon", "insert", "templates", [template(ANN, "t3")], "denied"),
    ("anon", "select", "templates", {}, 0),
    (ANN, "select", "templates", {}, 1),
    (ANN, "upsert", "templates", [template(ANN, "t1", "new"), template(ANN, "t2")], 2),
    (ANN, "select", "templates", {"body": "new"}, 1),
    (ANN, "upsert", "templates", [template(BOB, "t1", "taken")], "denied"),
    (ANN, "update", "templates", ({"user_id": BOB, "id": "t1"}, {"body": "taken"}), 0),
    (ANN, "update", "templates", ({"user_id": ANN, "id": "t2"}, {"user_id": BOB}), "denied"),
    ("anon", "update", "templates", ({"id": "t1"}, {"body": "taken"}), 0),
    (BOB, "select", "templates", {"body": "body"}, 1),
    (BOB, "select", "templates", {}, 1),
]

KEYS = {"users": ["device_uuid"], "templates": ["user_id", "id"]}


# PostgreSQL -------------------------------------------------------------------------------------

def literal(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def where(filters):
    if not filters:
        return ""
    return " where " + " and ".join("%s = %s" % (c, literal(v)) for c, v in filters.items())


def case_sql(op, table, arg):
    if op == "select":
        return "select count(*) from public.%s%s" % (table, where(arg))
    if op in ("insert", "upsert"):
        columns = list(arg[0].keys())
        values = ", ".join("(" + ", ".join(literal(r[c]) for c in columns) + ")" for r in arg)
        sql = "insert into public.%s (%s) values %s" % (table, ", ".join(columns), values)
        if op == "upsert":
            sql += " on conflict (%s) do update set %s" % (
                ", ".join(KEYS[table]), ", ".join("%s = excluded.%s" % (c, c) for c in columns))
        return "with w as (%s returning 1) select count(*) from w" % sql
    filters, changes = arg
    sets = ", ".join("%s = %s" % (c, literal(v)) for c, v in changes.items())
    return "with w as (update public.%s set %s%s returning 1) select count(*) from w" % (
        table, sets, where(filters))


class Postgres:
    def __init__(self, folder):
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not bins:
            raise RuntimeError("PostgreSQL is not installed (Debian package postgresql)")
        self.bin = os.path.dirname(bins[-1])
        self.folder = folder
        self.data = os.path.join(folder, "data")
        self.user = None
        if os.geteuid() == 0:
            # PostgreSQL refuses to run as root.
            self.user = "nobody"
            entry = pwd.getpwnam(self.user)
            os.chown(folder, entry.pw_uid, entry.pw_gid)
        os.chmod(folder, 0o755)

    def run_as(self, args, **kw):
        if self.user:
            args = ["runuser", "-u", self.user, "--"] + args
        return subprocess.run(args, cwd=self.folder, **kw)

    def start(self):
        self.run_as([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "postgres",
                     "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C"],
                    check=True, stdout=subprocess.DEVNULL)
        options = "-k %s -c listen_addresses='' -F" % self.folder
        self.run_as([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-o", options, "-w",
                     "-t", "60", "-l", os.path.join(self.folder, "log"), "start"],
                    check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        if os.path.exists(os.path.join(self.data, "postmaster.pid")):
            self.run_as([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate",
                         "-w", "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def psql(self, sql):
        """(0, output) or (SQLSTATE, message)."""
        r = self.run_as([os.path.join(self.bin, "psql"), "-X", "-q", "-A", "-t", "-h",
                         self.folder, "-U", "postgres", "-d", "postgres", "-v", "ON_ERROR_STOP=1",
                         "-v", "VERBOSITY=verbose"],
                        input=sql, capture_output=True, text=True)
        if r.returncode == 0:
            return 0, r.stdout.strip()
        for line in r.stderr.splitlines():
            if line.startswith("ERROR:"):
                return line.split(":")[1].strip(), line
        return "?", r.stderr

    def play(self, who, op, table, arg):
        role = "anon" if who == "anon" else "authenticated"
        sub = "" if who == "anon" else who
        sql = ("begin;\nset local role %s;\nselect set_config('request.jwt.claim.sub', %s, true) "
               "\\g /dev/null\n%s;\ncommit;\n" % (role, literal(sub), case_sql(op, table, arg)))
        state, out = self.psql(sql)
        if state == 0:
            return int(out.splitlines()[-1])
        return {"42501": "denied", "23505": "duplicate"}.get(state, "error " + out)


# The stand-in -----------------------------------------------------------------------------------

class Standin:
    def __init__(self, script):
        self.proc = subprocess.Popen([sys.executable, script, "--anon-key", ANON_KEY],
                                     stdout=subprocess.PIPE, text=True)
        self.url = "http://127.0.0.1:" + self.proc.stdout.readline().strip()
        self.tokens = {}
        for user in (ANN, BOB):
            email = user[:4] + "@example.com"
            self.call("POST", "/__admin/users", {"email": email, "password": "password",
                                                 "id": user})
            _, session = self.call("POST", "/auth/v1/token?grant_type=password",
                                   {"email": email, "password": "password"})
            self.tokens[user] = session["access_token"]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()

    def call(self, method, path, body=None, who=None, prefer=None):
        headers = {"apikey": ANON_KEY, "Content-Type": "application/json"}
        if who is not None:
            headers["Authorization"] = "Bearer " + (ANON_KEY if who == "anon" else self.tokens[who])
        if prefer:
            headers["Prefer"] = prefer
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers=headers)
        try:
            with urllib.request.urlopen(request) as answer:
                text = answer.read()
                return answer.status, json.loads(text) if text else None
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b"null")

    def play(self, who, op, table, arg):
        def query(filters):
            return "&".join("%s=eq.%s" % (c, urllib.parse.quote(str(v).lower()
                                                                  if isinstance(v, bool)
                                                                  else str(v), safe=""))
                            for c, v in filters.items())
        if op == "select":
            status, body = self.call("GET", "/rest/v1/%s?select=*&%s" % (table, query(arg)),
                                     who=who)
        elif op == "insert":
            status, body = self.call("POST", "/rest/v1/" + table, arg, who,
                                     "return=representation")
        elif op == "upsert":
            status, body = self.call("POST", "/rest/v1/%s?on_conflict=%s" % (
                table, ",".join(KEYS[table])), arg, who,
                "resolution=merge-duplicates,return=representation")
        else:
            filters, changes = arg
            status, body = self.call("PATCH", "/rest/v1/%s?%s" % (table, query(filters)),
                                     changes, who, "return=representation")
        if 200 <= status <= 299:
            return len(body)
        code = body.get("code") if isinstance(body, dict) else None
        if status in (401, 403) and code == "42501":
            return "denied"
        if status == 409 and code == "23505":
            return "duplicate"
        return "error %d %s" % (status, body)


def readme_sql(path):
    text = open(path, encoding="utf-8").read()
    section = text[text.index("## Backend account"):]
    start = section.index("```sql") + len("```sql")
    return section[start:section.index("```", start)]


def main():
    readme, script = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="mv-readme-sql-")
    pg = Postgres(folder)
    standin = None
    failures = []
    try:
        pg.start()
        for step, sql in (("set-up", SUPABASE_SETUP), ("README", readme_sql(readme))):
            state, out = pg.psql(sql)
            if state != 0:
                raise RuntimeError("the %s SQL failed: %s" % (step, out))
        standin = Standin(script)
        for number, (who, op, table, arg, expected) in enumerate(CASES, 1):
            who_name = {ANN: "ann", BOB: "bob"}.get(who, who)
            on_pg = pg.play(who, op, table, arg)
            on_standin = standin.play(who, op, table, arg)
            line = "case %d: %s %s %s: expected %s, PostgreSQL %s, stand-in %s" % (
                number, who_name, op, table, expected, on_pg, on_standin)
            print(line)
            if on_pg != expected or on_standin != expected:
                failures.append(line)
    finally:
        if standin is not None:
            standin.stop()
        pg.stop()
        shutil.rmtree(folder, ignore_errors=True)
    for line in failures:
        print("FAILED " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
