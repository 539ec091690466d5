"""The loopback HTTPS server program as Python-driven tests use it: routes given at run time,
requests recorded, handshakes counted, the certificate trusted through the throwaway CA only."""
import http.client
import json
import os
import socket
import ssl
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from tls_server import TlsServer  # noqa: E402

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else "tarnvik-tls-server"
HOST = "api.model.test"


def connect(server, ca):
    ctx = ssl.create_default_context(cafile=ca)
    conn = http.client.HTTPSConnection(HOST, server.port, context=ctx)
    # The real name goes into TLS and Host; the socket goes to the loopback port.
    conn.sock = ctx.wrap_socket(socket.create_connection(("127.0.0.1", server.port)), server_hostname=HOST)
    return conn


class TlsServerProgram(unittest.TestCase):
    def test_answers_records_and_counts(self):
        with TlsServer(EXE, hosts=[HOST]) as server:
            self.assertIn(f"{HOST}:443:127.0.0.1:{server.port}", server.connect_to)
            server.route("POST", "/v1/chat", json_body={"ok": True}, headers={"X-Id": "7"})
            conn = connect(server, server.ca)
            for _ in range(3):
                conn.request("POST", "/v1/chat?x=1", body=b'{"q":1}', headers={"Authorization": "Bearer k"})
                answer = conn.getresponse()
                self.assertEqual(answer.status, 200)
                self.assertEqual(json.loads(answer.read()), {"ok": True})
                self.assertEqual(answer.getheader("X-Id"), "7")
            conn.request("GET", "/missing")
            self.assertEqual(conn.getresponse().status, 404)
            conn.close()
            seen = server.requests()
            self.assertEqual([r["path"] for r in seen], ["/v1/chat"] * 3 + ["/missing"])
            self.assertEqual(seen[0]["query"], "x=1")
            self.assertEqual(seen[0]["body"], '{"q":1}')
            self.assertEqual(seen[0]["host"], HOST)
            self.assertIn(["Authorization", "Bearer k"], seen[0]["headers"])
            self.assertEqual(server.handshakes(), 1)
            server.clear()
            self.assertEqual(server.requests(), [])

    def test_the_system_roots_do_not_trust_it(self):
        with TlsServer(EXE, hosts=[HOST]) as server:
            with self.assertRaises(ssl.SSLCertVerificationError):
                connect(server, None).request("GET", "/")


if __name__ == "__main__":
    unittest.main()
