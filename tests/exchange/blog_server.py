#!/usr/bin/env python3
"""A blog service for the blog window's tests, on Python's own XML-RPC server.

It answers the methods of the two XML-RPC services the window speaks ("blogger.newPost",
"blogger.editPost", "LJ.XMLRPC.postevent", "LJ.XMLRPC.editevent") and records every call with
the user agent it came with. "test.calls" gives the recorded calls as JSON text (method, params, userAgent),
"test.configure" changes the answers: {"itemidFirst": bool} orders the members of the
LiveJournal answer. A password "wrong" is answered with a fault. The port is printed on the
first line of the output as "PORT <n>".
"""

import json
import sys
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer
from xmlrpc.client import Fault

calls = []
settings = {"itemidFirst": False}


class RecordingHandler(SimpleXMLRPCRequestHandler):
    rpc_paths = ("/RPC2", "/interface/xmlrpc")

    def decode_request_content(self, data):
        self.server.user_agent = self.headers.get("User-Agent", "")
        return super().decode_request_content(data)

    def log_message(self, format, *args):
        pass


class BlogServer(SimpleXMLRPCServer):
    user_agent = ""

    def _dispatch(self, method, params):
        if not method.startswith("test."):
            calls.append({"method": method, "params": list(params), "userAgent": self.user_agent})
        return super()._dispatch(method, params)


def check_password(password):
    if password == "wrong":
        raise Fault(403, "Bad password")


def blogger_new_post(app_key, blog_id, username, password, content, publish):
    check_password(password)
    return "4711"


def blogger_edit_post(app_key, post_id, username, password, content, publish):
    check_password(password)
    return True


def lj_answer(itemid):
    if settings["itemidFirst"]:
        return {"itemid": itemid, "anum": 77}
    return {"anum": 77, "itemid": itemid}


def lj_post_event(event):
    check_password(event.get("password"))
    return lj_answer(1234)


def lj_edit_event(event):
    check_password(event.get("password"))
    return lj_answer(int(event.get("itemid", 0)))


def test_calls():
    return json.dumps(calls)


def test_configure(changes):
    settings.update(changes)
    del calls[:]
    return True


def main():
    server = BlogServer(("127.0.0.1", 0), requestHandler=RecordingHandler, logRequests=False,
                        allow_none=False)
    server.register_function(blogger_new_post, "blogger.newPost")
    server.register_function(blogger_edit_post, "blogger.editPost")
    server.register_function(lj_post_event, "LJ.XMLRPC.postevent")
    server.register_function(lj_edit_event, "LJ.XMLRPC.editevent")
    server.register_function(test_calls, "test.calls")
    server.register_function(test_configure, "test.configure")
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
