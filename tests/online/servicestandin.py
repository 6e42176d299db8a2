#!/usr/bin/python3
"""Stand-in for Kelvane's online service, for the tests.

Run with Debian's interpreter (ZKTest::pythonProgram()); standard library only.

    servicestandin.py --workdir DIR

On start it makes, with the openssl program, a test certificate authority and a
server certificate for DNS:localhost and IP:127.0.0.1 signed by it, plus a
self-signed certificate that nothing trusts. It listens on 127.0.0.1 on a free
port and serves plain HTTP and TLS on that same port (a connection whose first
byte is a TLS handshake record is served over TLS). It then prints one JSON line:

    {"ready": true, "port": P, "closed_port": Q, "ca": ".../ca.pem", ...}

"closed_port" is a port that is bound but never listens: connections to it are
refused.

Paths served:
    POST /api.php                   the JSON API; the actions are in ACTIONS
    PUT  /upload/<video>/<part>?... a video part, to a pre-signed URL
    GET  /media/<video>/<source>?.. a video's bytes, to a pre-signed URL;
                                    answers Range requests with 206
    POST /report                    a plain-text problem report; logged, 200

Control: one JSON object per line on standard input, one JSON reply per line on
standard output (never through the network). Every reply has "ok".

    {"cmd": "reset"}                   empty state, faults and request log
    {"cmd": "seed", ...}               add users, videos, projects, passcodes,
                                       the update answer; see Control.seed
    {"cmd": "session", "user": U}      a new session id for U without a request
    {"cmd": "clock", "advance": S}     move the service's clock by S seconds
    {"cmd": "link", "video_id": V, "source": 1, "lifetime": 1800,
     "scheme": "http"}                 a pre-signed media URL, as videoGetLink
    {"cmd": "userfile", "fileuuid": U, "data": B | "remove": true}
                                       change or remove a user file
    {"cmd": "fault", ...}              add a fault; see Faults below
    {"cmd": "clear_faults"}
    {"cmd": "log", "since": N}         the requests received from number N on,
                                       the connection count, TLS failures, and
                                       per API action the most requests answered
                                       at once ("max_in_flight")
    {"cmd": "clear_log"}
    {"cmd": "state"}                   the whole state as JSON
    {"cmd": "quit"}

Faults: {"cmd": "fault", <target>, "count": N, <switches>}
    target: "action": name | "path": prefix | "connection": true | none (any
    request). It acts on the next N matching requests (connections), default 1,
    -1 until cleared. The first fault that matches a request is used.
    Connection switches (at accept, before anything is read):
        "cert": "untrusted"     the TLS handshake offers the self-signed cert
        "drop": true            close the connection at once
    Reply content:
        "status": 404|500|503   HTTP status of the reply (API body unchanged)
        "reason": text          reason phrase
        "html": true            an HTML page in place of the body
        "body": text            these bytes (UTF-8) in place of the body
        "api_error": 3|4        the API answers this error code
        "headers": {name: val}  extra header fields
        "pad_header": N         an extra header field of N bytes
        "content_length": text  this Content-Length value, whatever the body
        "gzip_bomb": N          a gzip body that inflates to N zero bytes
    Framing and timing:
        "gzip": true            Content-Encoding: gzip
        "chunked": true         Transfer-Encoding: chunked; "chunks": [sizes],
                                or "chunk_size": n (default 16);
                                "chunk_ext": true adds chunk extensions;
                                "trailers": {name: value} adds trailer fields
        "no_length": true       no Content-Length: the body ends at close
        "lower_case": true      header names in lower case
        "delay_ms": ms          wait before the reply
        "stall_at": n, "stall_ms": ms   pause after n bytes of the reply
        "drip": n, "drip_ms": ms        send the reply n bytes at a time
        "close_after": k        send k bytes of the reply, then close
    Media (GET): "status" answers that status with a short text body,
                 "ignore_range": true (200 with everything),
                 "wrong_range": true (Content-Range one byte off)
    Upload (PUT): "etag": "missing"|"wrong"|"upper", "no_continue": true,
                  "status": the storage fails with that status (the part is
                  not kept; the ETag still matches the bytes received)

Synthetic media: a video seeded with {"media": {"synthetic": N}} has N bytes,
the byte at position p being T[p & 0xFFFF] ^ H(p >> 16) with
T[i] = (i * 167 + (i >> 8) * 13) & 0xFF and
H(k) = (k * 131 + (k >> 8) * 71 + (k >> 16) * 29 + (k >> 24) * 11) & 0xFF,
so files beyond 4 GiB need no disk.
"""

import argparse
import base64
import binascii
import fnmatch
import gzip
import hashlib
import hmac
import http
import http.server
import json
import os
import secrets
import socket
import ssl
import subprocess
import sys
import threading
import time
import traceback
import urllib.parse
import zlib

PART_SIZE = 5242880
HEAD_LIMIT = 65536
IDLE_TIMEOUT_S = 120
HANDSHAKE_TIMEOUT_S = 30

ERROR_TEXTS = {
    0: "No Error", 1: "Invalid Params", 2: "Invalid Login", 3: "Invalid Session",
    4: "Expired Session", 7: "Corrupted file", 8: "UUID Already exists",
    9: "Incomplete File", 10: "DB Error", 11: "Invalid Action", 14: "Invalid Permissions",
    16: "Invalid Project ID", 17: "User File Already Exists", 18: "File UUID Already Exists",
    19: "Invalid File ID", 20: "File ID/UUID Missmatch", 22: "Video Is In Use",
    23: "Invalid Video ID", 24: "Video Unavailable", 25: "Invalid Passcode",
    26: "Insufficient Credit", 28: "Expired Passcode",
}


# ---------------------------------------------------------------------------
# Certificates

def make_certificates(folder):
    """Test CA, server certificate signed by it, and an untrusted self-signed one."""
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]

    def run(args):
        subprocess.run(["openssl"] + args, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    run(["req", "-x509"] + ec + ["-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "30",
         "-subj", "/CN=Kelvane Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    run(["req"] + ec + ["-keyout", p("server.key"), "-out", p("server.csr"),
         "-subj", "/CN=localhost"])
    with open(p("server.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n")
    run(["x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
         "-CAcreateserial", "-out", p("server.pem"), "-days", "30", "-extfile", p("server.ext")])
    run(["req", "-x509"] + ec + ["-keyout", p("untrusted.key"), "-out", p("untrusted.pem"),
         "-days", "30", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"])
    return {"ca": p("ca.pem"), "server_cert": p("server.pem"), "server_key": p("server.key"),
            "untrusted_cert": p("untrusted.pem"), "untrusted_key": p("untrusted.key")}


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


# ---------------------------------------------------------------------------
# Synthetic media bytes

_T = bytes(((i * 167 + (i >> 8) * 13) & 0xFF) for i in range(65536))
_XOR = [bytes(b ^ c for b in range(256)) for c in range(256)]


def _h(k):
    return (k * 131 + (k >> 8) * 71 + (k >> 16) * 29 + (k >> 24) * 11) & 0xFF


def synthetic_bytes(start, length):
    """The synthetic file's bytes [start, start + length)."""
    out = bytearray()
    pos = start
    end = start + length
    while pos < end:
        k = pos >> 16
        offset = pos & 0xFFFF
        take = min(65536 - offset, end - pos)
        block = _T[offset:offset + take].translate(_XOR[_h(k)])
        out += block
        pos += take
    return bytes(out)


def seeded_parts(path, numbers):
    """Parts received earlier: {number: bytes} of the file at path."""
    parts = {}
    if path:
        with open(path, "rb") as source:
            for number in numbers:
                source.seek((number - 1) * PART_SIZE)
                parts[number] = source.read(PART_SIZE)
    return parts


class Media:
    """The bytes behind one media URL: synthetic, a file, or bytes in memory."""

    def __init__(self, synthetic=None, path=None, data=None):
        self.synthetic = synthetic
        self.path = path
        self.data = data

    def size(self):
        if self.synthetic is not None:
            return self.synthetic
        if self.path is not None:
            return os.path.getsize(self.path)
        return len(self.data)

    def blocks(self, start, length, block=65536):
        """Yields the bytes [start, start + length) in blocks."""
        pos = start
        end = start + length
        handle = open(self.path, "rb") if self.path is not None else None
        try:
            while pos < end:
                take = min(block, end - pos)
                if self.synthetic is not None:
                    piece = synthetic_bytes(pos, take)
                elif handle is not None:
                    handle.seek(pos)
                    piece = handle.read(take)
                else:
                    piece = self.data[pos:pos + take]
                if not piece:
                    return
                yield piece
                pos += len(piece)
        finally:
            if handle is not None:
                handle.close()

    def describe(self):
        if self.synthetic is not None:
            return {"synthetic": self.synthetic}
        if self.path is not None:
            return {"file": self.path}
        return {"size": len(self.data), "md5": hashlib.md5(self.data).hexdigest()}


# ---------------------------------------------------------------------------
# Service state

class ApiError(Exception):
    def __init__(self, code, desc="", extra=None):
        super().__init__(desc)
        self.code = code
        self.desc = desc
        self.extra = extra or {}


class State:
    """Everything the service keeps. All access holds `lock`."""

    def __init__(self):
        self.lock = threading.RLock()
        self.signing_key = secrets.token_bytes(32)
        self.reset()

    def reset(self):
        self.users = {}        # lower-case name -> {name, md5, time_left, time_used}
        self.sessions = {}     # sessid -> {user, expires}
        self.projects = {}     # id -> {id, uuid, title, desc, owner, video_id, upload_ts}
        self.userfiles = {}    # fileid -> {fileid, fileuuid, prjid, owner, flags, active, data, md5}
        self.videos = {}       # id -> video record (see seed_video)
        self.passcodes = {}    # passcode -> {passcode, prjid, flags, create_ts, expire_ts, owner}
        self.applogs = []      # {user, log (base64)}
        self.update = {"available": 0, "version": 0, "build_number": 0, "desc": ""}
        self.clock_offset = 0
        self.session_lifetime = 86400
        self.next_id = {"project": 1, "userfile": 1, "video": 1}

    def now(self):
        return int(time.time()) + self.clock_offset

    def take_id(self, kind):
        value = self.next_id[kind]
        self.next_id[kind] = value + 1
        return value

    # Users and sessions

    def add_user(self, name, password, time_left=36000, time_used=0):
        self.users[name.lower()] = {
            "name": name, "md5": hashlib.md5(password.encode("utf-8")).hexdigest(),
            "time_left": time_left, "time_used": time_used}

    def user(self, name):
        return self.users.get(str(name).lower())

    def new_session(self, name):
        sessid = secrets.token_hex(16)
        self.sessions[sessid] = {"user": self.user(name)["name"],
                                 "expires": self.now() + self.session_lifetime}
        return sessid

    def session_user(self, sessid):
        if not isinstance(sessid, str) or sessid not in self.sessions:
            raise ApiError(3, "Unknown session")
        session = self.sessions[sessid]
        if self.now() >= session["expires"]:
            raise ApiError(4, "Session expired")
        return session["user"]

    # Projects and user files

    def project_by_klid(self, klid):
        if not isinstance(klid, dict):
            raise ApiError(1, "Project id is not an object")
        uuid = klid.get("uuid") or ""
        pid = klid.get("id")
        if uuid:
            for project in self.projects.values():
                if project["uuid"] == uuid:
                    if isinstance(pid, int) and pid >= 0 and pid != project["id"]:
                        raise ApiError(16, "Project id and uuid differ")
                    return project
        elif isinstance(pid, int) and pid in self.projects:
            return self.projects[pid]
        raise ApiError(16, "No such project")

    def userfile_by_klid(self, klid):
        if not isinstance(klid, dict):
            raise ApiError(1, "User file id is not an object")
        uuid = klid.get("uuid") or ""
        fid = klid.get("id")
        if uuid:
            for userfile in self.userfiles.values():
                if userfile["fileuuid"] == uuid:
                    if isinstance(fid, int) and fid >= 0 and fid != userfile["fileid"]:
                        raise ApiError(20, "File id and uuid differ")
                    return userfile
        elif isinstance(fid, int) and fid in self.userfiles:
            return self.userfiles[fid]
        raise ApiError(19, "No such user file")

    def files_of(self, project):
        return [f for f in sorted(self.userfiles.values(), key=lambda f: f["fileid"])
                if f["prjid"] == project["id"]]

    def file_of_user(self, project, user):
        for userfile in self.files_of(project):
            if userfile["owner"].lower() == user.lower():
                return userfile
        return None

    def is_owner(self, project, user):
        return project["owner"].lower() == user.lower()

    def reaches(self, project, user):
        """The owner, and users with an active user file, reach a project."""
        if self.is_owner(project, user):
            return True
        own = self.file_of_user(project, user)
        return own is not None and own["active"]

    def require_owner(self, project, user):
        if not self.is_owner(project, user):
            raise ApiError(14, "Only the project's owner may do this")

    def add_userfile(self, project, owner, fileuuid, data_b64, flags, active=True):
        if not fileuuid:
            raise ApiError(1, "fileuuid missing")
        if any(f["fileuuid"] == fileuuid for f in self.userfiles.values()):
            raise ApiError(18, "File uuid exists")
        data = decode_base64(data_b64)
        fileid = self.take_id("userfile")
        self.userfiles[fileid] = {
            "fileid": fileid, "fileuuid": fileuuid, "prjid": project["id"],
            "owner": self.user(owner)["name"] if self.user(owner) else owner,
            "flags": flags, "active": bool(active), "data": data_b64,
            "md5": hashlib.md5(data).hexdigest()}
        return self.userfiles[fileid]

    def project_entry(self, project):
        video = self.videos.get(project["video_id"])
        return {
            "prjid": {"id": project["id"], "uuid": project["uuid"]},
            "title": project["title"], "desc": project["desc"],
            "video_id": project["video_id"], "owner": project["owner"],
            "upload_ts": project["upload_ts"],
            "video_conv_msg": video["conv_message"] if video else "",
            "video_conv_state": video["conv_state"] if video else 0,
            "video_duration": int(video["duration"]) if video else 0}

    # Videos

    def seed_video(self, owner, **fields):
        vid = fields.get("id") or self.take_id("video")
        self.next_id["video"] = max(self.next_id["video"], vid + 1)
        media = fields.get("media")
        original = make_media(media) if media else None
        size = original.size() if original else int(fields.get("orig_size", 0))
        video = {
            "id": vid, "owner": owner, "upload_id": fields.get("upload_id", secrets.token_hex(12)),
            "local_path": fields.get("local_path", "/videos/video%d.mp4" % vid),
            "md5": fields.get("md5", ""), "orig_size": size,
            "upl_size": int(fields.get("upl_size", size)),
            "conv_size": int(fields.get("conv_size", size)),
            "conv_state": int(fields.get("conv_state", 2)),
            "conv_message": fields.get("conv_message", ""),
            "duration": float(fields.get("duration", 60.0)),
            "part_count": int(fields.get("part_count", (size + PART_SIZE - 1) // PART_SIZE)),
            "parts": seeded_parts(fields.get("parts_from"), fields.get("parts", [])),
            "completed": bool(fields.get("completed", True)),
            "original": original,
            "converted": make_media(fields["converted"]) if fields.get("converted") else original}
        self.videos[vid] = video
        return video

    def video_visible(self, video, user):
        if video["owner"].lower() == user.lower():
            return True
        return any(p["video_id"] == video["id"] and self.reaches(p, user)
                   for p in self.projects.values())

    def received_parts(self, video):
        """How many parts arrived without a gap from part 1."""
        count = 0
        while (count + 1) in video["parts"]:
            count += 1
        return count

    # Signed URLs

    def sign(self, text):
        return hmac.new(self.signing_key, text.encode("utf-8"), hashlib.sha256).hexdigest()

    def verify(self, text, query):
        try:
            expires = int(query.get("expires", ["0"])[0])
        except ValueError:
            return False
        signature = query.get("signature", [""])[0]
        if not hmac.compare_digest(self.sign("%s\n%d" % (text, expires)), signature):
            return False
        return self.now() < expires


def make_media(description):
    if "synthetic" in description:
        return Media(synthetic=int(description["synthetic"]))
    if "file" in description:
        return Media(path=description["file"])
    return Media(data=base64.b64decode(description.get("base64", "")))


def decode_base64(text):
    if not isinstance(text, str):
        raise ApiError(1, "data is not text")
    try:
        return base64.b64decode(text.encode("ascii"), validate=True)
    except (binascii.Error, UnicodeEncodeError):
        raise ApiError(1, "data is not Base64")


def text_param(request, name, required=True):
    value = request.get(name)
    if value is None:
        if required:
            raise ApiError(1, "%s missing" % name)
        return ""
    if not isinstance(value, str):
        raise ApiError(1, "%s is not text" % name)
    return value


def int_param(request, name, default=None):
    value = request.get(name)
    if value is None and default is not None:
        return default
    try:
        return int(str(value).strip())
    except ValueError:
        raise ApiError(1, "%s is not a number" % name)


# ---------------------------------------------------------------------------
# API actions: name -> (function, needs a session). A function gets the state
# (lock held), the request object, the session's user name (or None) and the
# context of the HTTP request (base URL); it returns the reply's data members or
# raises ApiError.

ACTIONS = {}


def action(name, session=True):
    def register(function):
        ACTIONS[name] = (function, session)
        return function
    return register


@action("login", session=False)
def a_login(state, request, user, context):
    record = state.user(text_param(request, "user"))
    password = text_param(request, "password")
    if record is None or password != record["md5"]:
        raise ApiError(2, "Wrong user name or password")
    return {"sessid": state.new_session(record["name"])}


@action("logout")
def a_logout(state, request, user, context):
    state.sessions.pop(request.get("sessid"), None)
    return {}


@action("userCreditInfo")
def a_user_credit_info(state, request, user, context):
    record = state.user(user)
    return {"time_left": record["time_left"], "time_used": record["time_used"]}


@action("userList")
def a_user_list(state, request, user, context):
    pattern = text_param(request, "filter", required=False).lower() or "*"
    return {"users": [u["name"] for u in sorted(state.users.values(), key=lambda u: u["name"].lower())
                      if fnmatch.fnmatchcase(u["name"].lower(), pattern)]}


@action("updateCheck", session=False)
def a_update_check(state, request, user, context):
    update = state.update
    reply = {"update_available": update["available"], "update_version": update["version"],
             "update_desc": base64.b64encode(update["desc"].encode("utf-8")).decode("ascii")}
    if update["build_number"] is not None:  # seeded as null: the field is left out
        reply["update_build_number"] = update["build_number"]
    return reply


@action("applog")
def a_applog(state, request, user, context):
    decode_base64(request.get("log"))
    state.applogs.append({"user": user, "log": request["log"]})
    return {}


@action("prjAdd")
def a_prj_add(state, request, user, context):
    uuid = text_param(request, "uuid")
    if not uuid:
        raise ApiError(1, "uuid missing")
    for project in state.projects.values():
        if project["uuid"] == uuid:
            if not state.is_owner(project, user) or request.get("overwrite") != "1":
                raise ApiError(8, "A project with this uuid exists")
            project["title"] = text_param(request, "title", required=False)
            project["desc"] = text_param(request, "desc", required=False)
            return {"id": project["id"]}
    pid = state.take_id("project")
    state.projects[pid] = {"id": pid, "uuid": uuid, "title": text_param(request, "title", required=False),
                           "desc": text_param(request, "desc", required=False), "owner": user,
                           "video_id": -1, "upload_ts": state.now()}
    return {"id": pid}


@action("prjSetVideo")
def a_prj_set_video(state, request, user, context):
    project = state.project_by_klid(request.get("prjid"))
    state.require_owner(project, user)
    vid = int_param(request, "video_id")
    if vid != -1:
        video = state.videos.get(vid)
        if video is None or video["owner"].lower() != user.lower():
            raise ApiError(23, "No such video")
    project["video_id"] = vid
    return {}


@action("prjList")
def a_prj_list(state, request, user, context):
    klids = request.get("klids")
    if klids is None:
        chosen = sorted(state.projects.values(), key=lambda p: p["id"])
    elif isinstance(klids, list):
        chosen = []
        for klid in klids:
            try:
                chosen.append(state.project_by_klid(klid))
            except ApiError:
                pass
    else:
        raise ApiError(1, "klids is not a list")
    return {"projects": [state.project_entry(p) for p in chosen if state.reaches(p, user)]}


@action("prjRemove")
def a_prj_remove(state, request, user, context):
    project = state.project_by_klid(request.get("prjid"))
    state.require_owner(project, user)
    for userfile in state.files_of(project):
        del state.userfiles[userfile["fileid"]]
    for code in [c for c, p in state.passcodes.items() if p["prjid"] == project["id"]]:
        del state.passcodes[code]
    del state.projects[project["id"]]
    return {}


def userfile_entry(userfile):
    return {"fileid": userfile["fileid"], "fileuuid": userfile["fileuuid"], "owner": userfile["owner"],
            "md5": userfile["md5"], "active": 1 if userfile["active"] else 0, "flags": userfile["flags"]}


@action("prjListUserfiles")
def a_prj_list_userfiles(state, request, user, context):
    project = state.project_by_klid(request.get("prjid"))
    if not state.reaches(project, user):
        raise ApiError(14, "No access to this project")
    files = state.files_of(project)
    own = state.file_of_user(project, user)
    if not state.is_owner(project, user) and own is not None and own["flags"] & 1:
        files = [own]  # a blind user sees only their own timeline
    return {"list": [userfile_entry(f) for f in files]}


@action("prjAddUserfile")
def a_prj_add_userfile(state, request, user, context):
    project = state.project_by_klid(request.get("prjid"))
    state.require_owner(project, user)
    owner = text_param(request, "owner")
    if state.user(owner) is None:
        raise ApiError(10, "No user of this name")
    if state.file_of_user(project, owner) is not None:
        raise ApiError(17, "The user has a user file in this project")
    state.add_userfile(project, owner, text_param(request, "fileuuid"), request.get("data"),
                       int_param(request, "flags", 0))
    return {}


def writable_userfile(state, request, user):
    userfile = state.userfile_by_klid(request.get("ufid"))
    project = state.projects[userfile["prjid"]]
    if state.is_owner(project, user):
        return userfile, project
    if userfile["owner"].lower() != user.lower() or not userfile["active"]:
        raise ApiError(14, "Not your user file")
    return userfile, project


@action("prjSetUserfileContent")
def a_prj_set_userfile_content(state, request, user, context):
    userfile, _ = writable_userfile(state, request, user)
    data = decode_base64(request.get("data"))
    userfile["data"] = request["data"]
    userfile["md5"] = hashlib.md5(data).hexdigest()
    return {}


@action("prjGetUserfileContent")
def a_prj_get_userfile_content(state, request, user, context):
    userfile = state.userfile_by_klid(request.get("ufid"))
    project = state.projects[userfile["prjid"]]
    if not state.reaches(project, user):
        raise ApiError(14, "No access to this project")
    own = state.file_of_user(project, user)
    if (not state.is_owner(project, user) and own is not None and own["flags"] & 1
            and userfile is not own):
        raise ApiError(14, "A blind user reads only their own timeline")
    return {"data": userfile["data"]}


def owned_userfile(state, request, user):
    userfile = state.userfile_by_klid(request.get("ufid"))
    state.require_owner(state.projects[userfile["prjid"]], user)
    return userfile


@action("prjUserfileSetActive")
def a_prj_userfile_set_active(state, request, user, context):
    owned_userfile(state, request, user)["active"] = int_param(request, "active") != 0
    return {}


@action("prjUserfileDisable")
def a_prj_userfile_disable(state, request, user, context):
    userfile, _ = writable_userfile(state, request, user)
    userfile["active"] = False
    return {}


@action("prjUserFileSetFlags")
def a_prj_userfile_set_flags(state, request, user, context):
    owned_userfile(state, request, user)["flags"] = int_param(request, "flags")
    return {}


@action("prjUserfileRemove")
def a_prj_userfile_remove(state, request, user, context):
    del state.userfiles[owned_userfile(state, request, user)["fileid"]]
    return {}


def passcode_entry(state, code):
    project = state.projects.get(code["prjid"])
    return {"prjid": {"id": code["prjid"], "uuid": project["uuid"] if project else ""},
            "passcode": code["passcode"], "create_ts": code["create_ts"],
            "expire_ts": code["expire_ts"], "flags": code["flags"]}


@action("passcodeCreate")
def a_passcode_create(state, request, user, context):
    project = state.project_by_klid(request.get("prjid"))
    state.require_owner(project, user)
    expire_ts = int_param(request, "expire_ts")
    if expire_ts <= state.now():
        raise ApiError(1, "Expiry time in the past")
    code = secrets.token_hex(20)
    state.passcodes[code] = {"passcode": code, "prjid": project["id"], "flags": int_param(request, "flags", 0),
                             "create_ts": state.now(), "expire_ts": expire_ts, "owner": user}
    return {"passcode": code}


@action("passcodeList")
def a_passcode_list(state, request, user, context):
    return {"passcodes": [passcode_entry(state, c)
                          for c in sorted(state.passcodes.values(), key=lambda c: c["create_ts"])
                          if c["owner"].lower() == user.lower()]}


@action("passcodeRemove")
def a_passcode_remove(state, request, user, context):
    code = state.passcodes.get(text_param(request, "passcode"))
    if code is None or code["owner"].lower() != user.lower():
        raise ApiError(25, "No such passcode")
    del state.passcodes[code["passcode"]]
    return {}


@action("prjAddUserfile2")
def a_prj_add_userfile2(state, request, user, context):
    code = state.passcodes.get(text_param(request, "passcode"))
    if code is None:
        raise ApiError(25, "No such passcode")
    if state.now() >= code["expire_ts"]:
        raise ApiError(28, "The passcode has expired")
    project = state.projects.get(code["prjid"])
    if project is None:
        raise ApiError(16, "The project no longer exists")
    prjid = {"id": project["id"], "uuid": project["uuid"]}
    if state.is_owner(project, user) or state.file_of_user(project, user) is not None:
        raise ApiError(17, "The user has a user file in this project", {"prjid": prjid})
    state.add_userfile(project, user, text_param(request, "fileuuid"), request.get("data"), code["flags"])
    return {"prjid": prjid}


def video_entry(video):
    return {"id": video["id"], "md5": video["md5"], "local_path": video["local_path"],
            "conv_message": video["conv_message"], "orig_size": video["orig_size"],
            "conv_size": video["conv_size"], "upl_size": video["upl_size"],
            "conv_state": video["conv_state"], "duration": "%.2f" % video["duration"]}


@action("videoList")
def a_video_list(state, request, user, context):
    ids = request.get("video_ids")
    videos = sorted(state.videos.values(), key=lambda v: v["id"])
    if ids is None:
        chosen = [v for v in videos if v["owner"].lower() == user.lower()]
    elif isinstance(ids, list):
        chosen = [v for v in videos if v["id"] in ids and state.video_visible(v, user)]
    else:
        raise ApiError(1, "video_ids is not a list")
    return {"videos": [video_entry(v) for v in chosen]}


@action("videoRemove")
def a_video_remove(state, request, user, context):
    video = state.videos.get(int_param(request, "video_id"))
    if video is None or video["owner"].lower() != user.lower():
        raise ApiError(23, "No such video")
    if any(p["video_id"] == video["id"] for p in state.projects.values()):
        raise ApiError(22, "A project uses this video")
    del state.videos[video["id"]]
    return {}


@action("videoInitUpload")
def a_video_init_upload(state, request, user, context):
    size = int_param(request, "file_size")
    part_count = int_param(request, "part_count")
    md5 = text_param(request, "md5").lower()
    duration = float(text_param(request, "duration"))
    if size < 0 or part_count != (size + PART_SIZE - 1) // PART_SIZE:
        raise ApiError(1, "part_count does not match file_size")
    for video in state.videos.values():
        if video["owner"].lower() == user.lower() and video["md5"] == md5 and video["orig_size"] == size:
            return {"upload_id": video["upload_id"], "video_id": video["id"],
                    "upload_completed": 1 if video["completed"] else 0,
                    "uploaded_part_count": state.received_parts(video)}
    record = state.user(user)
    if duration > record["time_left"]:
        raise ApiError(26, "Not enough upload time left")
    video = state.seed_video(user, local_path=text_param(request, "path"), md5=md5, orig_size=size,
                             upl_size=0, conv_size=0, conv_state=0, duration=duration,
                             part_count=part_count, completed=False)
    video["file_extension"] = text_param(request, "file_extension", required=False)
    return {"upload_id": video["upload_id"], "video_id": video["id"], "upload_completed": 0,
            "uploaded_part_count": 0}


def users_upload(state, request, user):
    video = state.videos.get(int_param(request, "video_id"))
    if (video is None or video["owner"].lower() != user.lower()
            or video["upload_id"] != text_param(request, "upload_id")):
        raise ApiError(23, "No such upload")
    return video


@action("videoGetUploadUrl")
def a_video_get_upload_url(state, request, user, context):
    video = users_upload(state, request, user)
    part = int_param(request, "part_number")
    size = int_param(request, "part_size")
    md5 = text_param(request, "part_md5").lower()
    if not 1 <= part <= video["part_count"] or not 0 < size <= PART_SIZE:
        raise ApiError(1, "Bad part")
    path = "/upload/%d/%d" % (video["id"], part)
    expires = state.now() + 3600
    signature = state.sign("PUT %s %d %s\n%d" % (path, size, md5, expires))
    query = urllib.parse.urlencode({"size": size, "md5": md5, "expires": expires, "signature": signature})
    return {"upload_url": "%s%s?%s" % (context["base_url"], path, query)}


@action("videoCompleteUpload")
def a_video_complete_upload(state, request, user, context):
    video = users_upload(state, request, user)
    if video["completed"]:
        return {}
    if state.received_parts(video) < video["part_count"]:
        raise ApiError(9, "Parts missing")
    data = b"".join(video["parts"][n] for n in range(1, video["part_count"] + 1))
    if hashlib.md5(data).hexdigest() != video["md5"] or len(data) != video["orig_size"]:
        raise ApiError(7, "The parts do not make the announced file")
    video.update(completed=True, upl_size=len(data), conv_size=len(data), conv_state=2,
                 original=Media(data=data), converted=Media(data=data))
    record = state.user(user)
    record["time_used"] += int(video["duration"])
    record["time_left"] = max(0, record["time_left"] - int(video["duration"]))
    return {}


def media_link(state, video, source, lifetime, base_url):
    media = video["original"] if source == 1 else video["converted"]
    ready = video["completed"] if source == 1 else video["conv_state"] == 2
    if media is None or not ready:
        raise ApiError(24, "No such source")
    path = "/media/%d/%d" % (video["id"], source)
    expires = state.now() + lifetime
    signature = state.sign("GET %s\n%d" % (path, expires))
    return "%s%s?%s" % (base_url, path, urllib.parse.urlencode({"expires": expires, "signature": signature}))


@action("videoGetLink")
def a_video_get_link(state, request, user, context):
    video = state.videos.get(int_param(request, "video_id"))
    if video is None or not state.video_visible(video, user):
        raise ApiError(23, "No such video")
    lifetime = int_param(request, "duration", 1800)
    if lifetime <= 0:
        raise ApiError(1, "duration must be positive")
    return {"url": media_link(state, video, int_param(request, "source", 1), lifetime, context["base_url"])}


# ---------------------------------------------------------------------------
# Request log and faults

class RequestLog:
    def __init__(self):
        self.lock = threading.Lock()
        self.clear()

    def clear(self):
        with self.lock:
            self.entries = []
            self.connections = 0
            self.tls_failures = 0
            self.in_flight = {}
            self.max_in_flight = {}

    def add(self, entry):
        with self.lock:
            entry["seq"] = len(self.entries)
            self.entries.append(entry)

    def count_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def enter(self, action_name):
        """An API request of that action is being answered; the counts it
        belongs to, for leave (a clear in between starts new counts)."""
        with self.lock:
            count = self.in_flight.get(action_name, 0) + 1
            self.in_flight[action_name] = count
            self.max_in_flight[action_name] = max(count, self.max_in_flight.get(action_name, 0))
            return self.in_flight

    def leave(self, action_name, counts):
        with self.lock:
            if counts is self.in_flight:
                self.in_flight[action_name] -= 1

    def count_tls_failure(self):
        with self.lock:
            self.tls_failures += 1

    def report(self, since, body_limit):
        with self.lock:
            requests = []
            for entry in self.entries[since:]:
                item = {k: v for k, v in entry.items() if k != "body"}
                body = entry["body"]
                item["body_size"] = len(body)
                item["body_md5"] = hashlib.md5(body).hexdigest()
                if len(body) <= body_limit:
                    item["body"] = base64.b64encode(body).decode("ascii")
                requests.append(item)
            return {"requests": requests, "connections": self.connections,
                    "tls_failures": self.tls_failures, "max_in_flight": dict(self.max_in_flight)}


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def clear(self):
        with self.lock:
            self.entries = []

    def add(self, spec):
        spec = dict(spec)
        spec.pop("cmd", None)
        spec.setdefault("count", 1)
        with self.lock:
            self.entries.append(spec)

    def take(self, connection=False, tls=False, path=None, action_name=None):
        """The switches of the first fault that matches, counting it; {} when none.
        A certificate fault matches TLS connections only."""
        with self.lock:
            for spec in self.entries:
                if spec["count"] == 0:
                    continue
                if connection != bool(spec.get("connection")):
                    continue
                if "cert" in spec and not tls:
                    continue
                if "action" in spec and spec["action"] != action_name:
                    continue
                if "path" in spec and (path is None or not path.startswith(spec["path"])):
                    continue
                if spec.get("skip", 0) > 0:
                    spec["skip"] -= 1
                    continue
                if spec["count"] > 0:
                    spec["count"] -= 1
                return spec
        return {}


# ---------------------------------------------------------------------------
# HTTP

class Reply:
    """One HTTP reply: status, header fields and a body (bytes or blocks)."""

    def __init__(self, status, headers=None, body=b"", length=None):
        self.status = status
        self.headers = list(headers or [])
        self.body = body                # bytes, or an iterable of byte blocks
        self.length = length            # body length when body is an iterable


class ClosedEarly(Exception):
    pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KelvaneStandIn/1"

    # Connection set-up: plain or TLS on the same port, handshake in this thread.

    def setup(self):
        self.tls = False
        self.broken = False
        server = self.server
        self.connection_number = server.log.count_connection()
        raw = self.request
        raw.settimeout(HANDSHAKE_TIMEOUT_S)
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            first = raw.recv(1, socket.MSG_PEEK)
        except OSError:
            first = b""
        fault = server.faults.take(connection=True, tls=first == b"\x16")
        try:
            if fault.get("drop"):
                self.broken = True
            elif first == b"\x16":
                context = server.untrusted_tls if fault.get("cert") == "untrusted" else server.tls
                wrapped = context.wrap_socket(raw, server_side=True, do_handshake_on_connect=False)
                self.request = wrapped
                wrapped.do_handshake()
                self.tls = True
            elif not first:
                self.broken = True
        except (OSError, ssl.SSLError):
            server.log.count_tls_failure()
            self.broken = True
        self.request.settimeout(IDLE_TIMEOUT_S)
        super().setup()

    def handle(self):
        if self.broken:
            return
        try:
            super().handle()
        except (OSError, ssl.SSLError, ClosedEarly):
            pass

    def log_message(self, format, *args):
        pass

    # Reading one request

    def read_head(self):
        """The raw head bytes (request line to the blank line), or None at the end."""
        head = b""
        while True:
            line = self.rfile.readline(HEAD_LIMIT + 1)
            if not line:
                return None
            if not head and line.strip(b"\r\n\x00") == b"":
                continue  # blank lines and keep-alive bytes between requests
            if not head:
                line = line.lstrip(b"\x00")
            head += line
            if len(head) > HEAD_LIMIT:
                return None
            if line in (b"\r\n", b"\n"):
                return head

    def handle_one_request(self):
        try:
            head = self.read_head()
        except (OSError, ssl.SSLError):
            head = None
        if head is None:
            self.close_connection = True
            return
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3:
            self.close_connection = True
            return
        self.command, self.path, self.request_version = parts
        self.fields = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                self.fields[name.strip().lower()] = value.strip()
        self.close_connection = self.fields.get("connection", "").lower() == "close"
        url = urllib.parse.urlsplit(self.path)
        self.route_path = url.path
        self.query = urllib.parse.parse_qs(url.query)
        self.head = head
        entry = {"conn": self.connection_number, "tls": self.tls, "method": self.command,
                 "target": self.path, "path": url.path,
                 "head": base64.b64encode(head).decode("ascii"), "time": time.time()}
        try:
            if self.command == "POST" and url.path == "/api.php":
                self.serve_api(entry)
            elif self.command == "PUT" and url.path.startswith("/upload/"):
                self.serve_upload(entry)
            elif self.command == "GET" and url.path.startswith("/media/"):
                self.serve_media(entry)
            elif self.command == "POST" and url.path == "/report":
                self.serve_report(entry)
            else:
                entry["body"] = self.read_body()
                self.server.log.add(entry)
                self.send(Reply(404, [("Content-Type", "text/plain")], b"Not found\n"), {})
        except ClosedEarly:
            self.close_connection = True
        self.wfile.flush()

    def read_body(self):
        length = self.fields.get("content-length")
        if length is None:
            return b""
        try:
            length = int(length)
        except ValueError:
            raise ClosedEarly()
        body = self.rfile.read(length)
        if len(body) != length:
            raise ClosedEarly()
        return body

    def base_url(self):
        host = self.fields.get("host") or "127.0.0.1:%d" % self.server.server_address[1]
        return "%s://%s" % ("https" if self.tls else "http", host)

    # A plain-text problem report (the older uploader's endpoint)

    def serve_report(self, entry):
        entry["body"] = self.read_body()
        self.server.log.add(entry)
        fault = self.server.faults.take(path=self.route_path)
        status = fault.get("status", 200)
        text = b"Thank you\n" if status == 200 else b"Report not taken\n"
        self.send(Reply(status, [("Content-Type", "text/plain")], text), fault)

    # The JSON API

    def serve_api(self, entry):
        body = self.read_body()
        entry["body"] = body
        try:
            request = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            request = None
        name = request.get("action") if isinstance(request, dict) else None
        name = name if isinstance(name, str) else ""
        entry["action"] = name
        self.server.log.add(entry)
        counts = self.server.log.enter(name)
        try:
            self.answer_api(request, name)
        finally:
            self.server.log.leave(name, counts)

    def answer_api(self, request, name):
        fault = self.server.faults.take(path=self.route_path, action_name=name)

        reply = {"action": name, "error": 0, "errorDesc": ""}
        if fault.get("api_error"):
            reply.update(error=fault["api_error"], errorDesc="Injected error")
        elif not isinstance(request, dict):
            reply.update(error=1, errorDesc="The request is not a JSON object")
        elif name not in ACTIONS:
            reply.update(error=11, errorDesc="Unknown action")
        else:
            function, needs_session = ACTIONS[name]
            state = self.server.state
            with state.lock:
                try:
                    user = state.session_user(request.get("sessid")) if needs_session else None
                    reply.update(function(state, request, user, {"base_url": self.base_url()}))
                except ApiError as error:
                    reply.update(error.extra)
                    reply.update(error=error.code, errorDesc=error.desc)
                except Exception as error:  # a fault of the stand-in itself
                    traceback.print_exc()
                    reply.update(error=12, errorDesc="Stand-in failure: %s" % error)
        data = json.dumps(reply, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        self.send(Reply(fault.get("status", 200), [("Content-Type", "application/json; charset=utf-8")],
                        data), fault)

    # Upload of one video part

    def serve_upload(self, entry):
        fault = self.server.faults.take(path=self.route_path)
        state = self.server.state
        try:
            video_id, part = [int(x) for x in self.route_path.split("/")[2:4]]
            size = int(self.query.get("size", ["-1"])[0])
            md5 = self.query.get("md5", [""])[0]
        except ValueError:
            video_id, part, size, md5 = -1, -1, -1, ""
        with state.lock:
            signed = state.verify("PUT %s %d %s" % (self.route_path, size, md5), self.query)
        if signed and self.fields.get("expect", "").lower() == "100-continue" and not fault.get("no_continue"):
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            entry["continue_sent"] = True
        body = self.read_body() if signed else b""
        entry["body"] = body
        self.server.log.add(entry)
        if not signed:
            self.close_connection = True
            self.send(Reply(403, [("Content-Type", "application/xml")],
                            b"<Error><Code>AccessDenied</Code></Error>"), fault)
            return
        digest = hashlib.md5(body).hexdigest()
        if len(body) != size or digest != md5:
            self.send(Reply(400, [("Content-Type", "application/xml")],
                            b"<Error><Code>BadDigest</Code></Error>"), fault)
            return
        if fault.get("status"):
            # A storage failure: the part is not kept, yet the reply carries
            # the ETag of the bytes received.
            self.send(Reply(int(fault["status"]), [("ETag", '"%s"' % digest), ("Content-Type", "application/xml")],
                            b"<Error><Code>ServiceUnavailable</Code></Error>"), fault)
            return
        with state.lock:
            video = state.videos.get(video_id)
            if video is not None:
                video["parts"][part] = body
                video["upl_size"] = sum(len(p) for p in video["parts"].values())
        etag = {"missing": None, "wrong": hashlib.md5(body + b"x").hexdigest(),
                "upper": digest.upper()}.get(fault.get("etag"), digest)
        headers = [("ETag", '"%s"' % etag)] if etag is not None else []
        self.send(Reply(200, headers, b""), fault)

    # Media bytes with range requests

    def serve_media(self, entry):
        entry["body"] = b""
        self.server.log.add(entry)
        fault = self.server.faults.take(path=self.route_path)
        state = self.server.state
        with state.lock:
            signed = state.verify("GET %s" % self.route_path, self.query)
            try:
                video_id, source = [int(x) for x in self.route_path.split("/")[2:4]]
                video = state.videos.get(video_id)
                media = (video["original"] if source == 1 else video["converted"]) if video else None
            except ValueError:
                media = None
        if not signed or media is None:
            self.send(Reply(403, [("Content-Type", "text/plain")], b"Forbidden\n"), fault)
            return
        if fault.get("status"):
            body = b"Error\n"
            self.send(Reply(int(fault["status"]), [("Content-Type", "text/plain")], body), fault)
            return
        total = media.size()
        wanted = parse_range(self.fields.get("range"), total)
        headers = [("Content-Type", "video/mp4"), ("Accept-Ranges", "bytes")]
        if wanted is None or fault.get("ignore_range"):
            self.send(Reply(200, headers, media.blocks(0, total), total), fault)
        elif wanted == "unsatisfiable":
            self.send(Reply(416, headers + [("Content-Range", "bytes */%d" % total)], b""), fault)
        else:
            start, end = wanted
            shown = start + 1 if fault.get("wrong_range") else start
            headers.append(("Content-Range", "bytes %d-%d/%d" % (shown, end, total)))
            self.send(Reply(206, headers, media.blocks(start, end - start + 1), end - start + 1), fault)

    # Writing a reply with the fault's framing and timing

    def send(self, reply, fault):
        if fault.get("delay_ms"):
            time.sleep(fault["delay_ms"] / 1000.0)
        status = reply.status
        reason = fault.get("reason") or (http.HTTPStatus(status).phrase
                                         if status in http.HTTPStatus._value2member_map_ else "Status")
        headers = list(reply.headers)
        body = reply.body
        length = reply.length
        if fault.get("html"):
            body = b"<html><head><title>Error</title></head><body><h1>Service unavailable</h1></body></html>"
            headers = [(n, v) for n, v in headers if n.lower() != "content-type"]
            headers.append(("Content-Type", "text/html"))
        if "body" in fault:
            body = fault["body"].encode("utf-8")
        if fault.get("gzip_bomb"):
            body = gzip_of_zeros(int(fault["gzip_bomb"]))
            headers.append(("Content-Encoding", "gzip"))
        elif fault.get("gzip"):
            body = gzip.compress(b"".join(body) if not isinstance(body, bytes) else body)
            headers.append(("Content-Encoding", "gzip"))
        if isinstance(body, bytes):
            length = len(body)
            blocks = [body]
        else:
            blocks = body

        close = bool(fault.get("no_length") or "close_after" in fault)
        if fault.get("chunked"):
            headers.append(("Transfer-Encoding", "chunked"))
            blocks = chunk_frames(blocks, fault)
        elif not fault.get("no_length"):
            headers.append(("Content-Length", str(length)))
        if "content_length" in fault:
            headers = [(n, v) for n, v in headers if n.lower() != "content-length"]
            headers.append(("Content-Length", str(fault["content_length"])))
        for name, value in fault.get("headers", {}).items():
            headers.append((name, value))
        if fault.get("pad_header"):
            headers.append(("X-Padding", "p" * int(fault["pad_header"])))
        headers.append(("Date", self.date_time_string()))
        headers.append(("Connection", "close" if close or self.close_connection else "keep-alive"))
        if fault.get("lower_case"):
            headers = [(n.lower(), v) for n, v in headers]
        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        head += "".join("%s: %s\r\n" % (n, v) for n, v in headers) + "\r\n"

        writer = Writer(self.wfile, fault)
        writer.write(head.encode("latin-1"))
        for block in blocks:
            writer.write(block)
        if close:
            self.close_connection = True
            writer.close(self.connection)


class Writer:
    """Writes a reply, applying close_after, stall and drip."""

    def __init__(self, stream, fault):
        self.stream = stream
        self.written = 0
        self.close_after = fault.get("close_after")
        self.stall_at = fault.get("stall_at")
        self.stall_ms = fault.get("stall_ms", 0)
        self.drip = fault.get("drip")
        self.drip_ms = fault.get("drip_ms", 1)

    def write(self, data):
        while data:
            take = len(data)
            if self.drip:
                take = min(take, self.drip)
            if self.stall_at is not None and self.written < self.stall_at:
                take = min(take, self.stall_at - self.written)
            if self.close_after is not None:
                take = min(take, self.close_after - self.written)
                if take <= 0:
                    raise ClosedEarly()
            self.stream.write(data[:take])
            self.written += take
            data = data[take:]
            if self.stall_at is not None and self.written == self.stall_at:
                self.stall_at = None
                time.sleep(self.stall_ms / 1000.0)
            elif self.drip:
                time.sleep(self.drip_ms / 1000.0)

    def close(self, connection):
        try:
            self.stream.flush()
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def chunk_frames(blocks, fault):
    """The chunked framing of the blocks: sizes from "chunks" or "chunk_size"."""
    data = b"".join(blocks)
    sizes = list(fault.get("chunks", []))
    default = int(fault.get("chunk_size", 16))
    pos = 0
    number = 0
    while pos < len(data):
        size = sizes.pop(0) if sizes else default
        piece = data[pos:pos + size]
        extension = ';piece=%d;name="x y"' % number if fault.get("chunk_ext") else ""
        yield b"%x%s\r\n" % (len(piece), extension.encode("latin-1")) + piece + b"\r\n"
        pos += len(piece)
        number += 1
    last = b"0;last=1\r\n" if fault.get("chunk_ext") else b"0\r\n"
    for name, value in fault.get("trailers", {}).items():
        last += ("%s: %s\r\n" % (name, value)).encode("latin-1")
    yield last + b"\r\n"


_BOMBS = {}
_BOMBS_LOCK = threading.Lock()


def gzip_of_zeros(size):
    with _BOMBS_LOCK:
        return _gzip_of_zeros(size)


def _gzip_of_zeros(size):
    if size not in _BOMBS:
        compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
        zeros = bytes(1 << 20)
        out = []
        left = size
        while left > 0:
            take = min(left, len(zeros))
            out.append(compressor.compress(zeros[:take]))
            left -= take
        out.append(compressor.flush())
        _BOMBS[size] = b"".join(out)
    return _BOMBS[size]


def parse_range(value, total):
    """(start, end) of a "bytes=a-b" Range field, None without one, or "unsatisfiable"."""
    if not value or not value.strip().lower().startswith("bytes="):
        return None
    first = value.strip()[6:].split(",")[0].strip()
    try:
        a, b = first.split("-", 1)
        if a == "":
            start, end = max(0, total - int(b)), total - 1
        else:
            start = int(a)
            end = min(int(b), total - 1) if b else total - 1
    except ValueError:
        return None
    if start >= total or start > end:
        return "unsatisfiable"
    return start, end


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


# ---------------------------------------------------------------------------
# Control channel

class Control:
    def __init__(self, server, info):
        self.server = server
        self.info = info

    def run(self, command):
        name = command.get("cmd")
        handler = getattr(self, "c_" + str(name), None)
        if handler is None:
            return {"ok": False, "error": "unknown command %r" % name}
        result = handler(command) or {}
        result.setdefault("ok", True)
        return result

    def c_reset(self, command):
        with self.server.state.lock:
            self.server.state.reset()
        self.server.faults.clear()
        self.server.log.clear()

    def c_seed(self, command):
        """Adds users [{name, password, time_left, time_used}], videos [{owner,
        media: {synthetic: N} | {file: path} | {base64: ...}, converted, local_path, md5,
        orig_size, upl_size, conv_state, conv_message, duration, completed, id,
        parts_from: path, parts: [numbers] (parts received earlier, read from that file)}],
        projects [{uuid, title, desc, owner, video: index into this seed's videos
        or video_id, upload_ts, userfiles: [{owner, fileuuid, data, flags, active}]}],
        passcodes [{project: uuid, flags, expire_ts, owner, passcode}], update
        {available, version, build_number, desc}, session_lifetime."""
        state = self.server.state
        result = {"videos": [], "projects": [], "passcodes": []}
        with state.lock:
            for user in command.get("users", []):
                state.add_user(user["name"], user["password"], user.get("time_left", 36000),
                               user.get("time_used", 0))
            for video in command.get("videos", []):
                fields = dict(video)
                result["videos"].append(state.seed_video(fields.pop("owner"), **fields)["id"])
            for project in command.get("projects", []):
                pid = state.take_id("project")
                video_id = project.get("video_id", -1)
                if "video" in project:
                    video_id = result["videos"][project["video"]]
                record = {"id": pid, "uuid": project.get("uuid") or secrets.token_hex(16),
                          "title": project.get("title", ""), "desc": project.get("desc", ""),
                          "owner": project["owner"], "video_id": video_id,
                          "upload_ts": project.get("upload_ts", state.now())}
                state.projects[pid] = record
                files = []
                for userfile in project.get("userfiles", []):
                    made = state.add_userfile(record, userfile["owner"],
                                              userfile.get("fileuuid") or secrets.token_hex(16),
                                              userfile.get("data", ""), userfile.get("flags", 0),
                                              userfile.get("active", True))
                    files.append({"id": made["fileid"], "uuid": made["fileuuid"], "md5": made["md5"]})
                result["projects"].append({"id": pid, "uuid": record["uuid"], "userfiles": files})
            for code in command.get("passcodes", []):
                project = state.project_by_klid({"uuid": code["project"]})
                text = code.get("passcode") or secrets.token_hex(20)
                state.passcodes[text] = {"passcode": text, "prjid": project["id"],
                                         "flags": code.get("flags", 0),
                                         "create_ts": code.get("create_ts", state.now()),
                                         "expire_ts": code.get("expire_ts", state.now() + 7 * 86400),
                                         "owner": code.get("owner", project["owner"])}
                result["passcodes"].append(text)
            if "update" in command:
                state.update.update(command["update"])
            if "session_lifetime" in command:
                state.session_lifetime = int(command["session_lifetime"])
        return result

    def c_session(self, command):
        with self.server.state.lock:
            if self.server.state.user(command["user"]) is None:
                return {"ok": False, "error": "no such user"}
            return {"sessid": self.server.state.new_session(command["user"])}

    def c_clock(self, command):
        with self.server.state.lock:
            self.server.state.clock_offset += int(command.get("advance", 0))
            return {"now": self.server.state.now()}

    def c_link(self, command):
        state = self.server.state
        with state.lock:
            video = state.videos.get(int(command["video_id"]))
            if video is None:
                return {"ok": False, "error": "no such video"}
            base = "%s://127.0.0.1:%d" % (command.get("scheme", "http"), self.info["port"])
            try:
                return {"url": media_link(state, video, int(command.get("source", 1)),
                                          int(command.get("lifetime", 1800)), base)}
            except ApiError as error:
                return {"ok": False, "error": error.desc}

    def c_userfile(self, command):
        """Changes a user file as another program would: {"fileuuid": U, "data":
        base64} replaces its content (and md5), {"fileuuid": U, "remove": true}
        removes it."""
        state = self.server.state
        with state.lock:
            for fileid, userfile in list(state.userfiles.items()):
                if userfile["fileuuid"] != command["fileuuid"]:
                    continue
                if command.get("remove"):
                    del state.userfiles[fileid]
                else:
                    userfile["data"] = command["data"]
                    userfile["md5"] = hashlib.md5(decode_base64(command["data"])).hexdigest()
                return {"md5": userfile["md5"]}
        return {"ok": False, "error": "no user file %r" % command["fileuuid"]}

    def c_fault(self, command):
        if command.get("gzip_bomb"):
            gzip_of_zeros(int(command["gzip_bomb"]))  # made now, not while a client waits
        self.server.faults.add(command)

    def c_clear_faults(self, command):
        self.server.faults.clear()

    def c_log(self, command):
        return self.server.log.report(int(command.get("since", 0)), int(command.get("body_limit", 65536)))

    def c_clear_log(self, command):
        self.server.log.clear()

    def c_state(self, command):
        state = self.server.state
        with state.lock:
            videos = []
            for video in state.videos.values():
                item = {k: v for k, v in video.items() if k not in ("parts", "original", "converted")}
                item["parts"] = {str(n): hashlib.md5(p).hexdigest() for n, p in video["parts"].items()}
                # The parts from 1 on without a gap, joined: what completing would keep.
                joined = b"".join(video["parts"][n] for n in range(1, state.received_parts(video) + 1))
                item["assembled_md5"] = hashlib.md5(joined).hexdigest()
                item["assembled_size"] = len(joined)
                item["original"] = video["original"].describe() if video["original"] else None
                videos.append(item)
            return {"users": list(state.users.values()), "sessions": state.sessions,
                    "projects": list(state.projects.values()),
                    "userfiles": list(state.userfiles.values()), "videos": videos,
                    "passcodes": list(state.passcodes.values()), "applogs": state.applogs,
                    "update": state.update, "now": state.now()}

    def c_quit(self, command):
        return {"quit": True}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    args = parser.parse_args()

    certificates = make_certificates(os.path.join(args.workdir, "tls"))
    server = Server(("127.0.0.1", 0), Handler)
    server.state = State()
    server.faults = Faults()
    server.log = RequestLog()
    server.tls = tls_context(certificates["server_cert"], certificates["server_key"])
    server.untrusted_tls = tls_context(certificates["untrusted_cert"], certificates["untrusted_key"])

    closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    closed.bind(("127.0.0.1", 0))  # bound, never listening: connections are refused

    info = {"ready": True, "port": server.server_address[1], "closed_port": closed.getsockname()[1]}
    info.update(certificates)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    control = Control(server, info)
    print(json.dumps(info), flush=True)

    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = control.run(json.loads(line))
        except Exception as error:
            traceback.print_exc()
            reply = {"ok": False, "error": "%s: %s" % (type(error).__name__, error)}
        print(json.dumps(reply), flush=True)
        if reply.get("quit"):
            break
    server.shutdown()


if __name__ == "__main__":
    main()
