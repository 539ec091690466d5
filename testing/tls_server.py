"""The loopback HTTPS server of the C++ tests (tarnvik-tls-server) for Python-driven tests.

    with TlsServer(exe, hosts=["api.github.com"]) as server:
        server.route("GET", "/user", json={"login": "octo"})
        # a client trusting server.ca only, with server.connect_to mapping the host here
        ...
        assert server.requests()[0]["headers"]

The executable's path comes from the build (CMake passes $<TARGET_FILE:tarnvik-tls-server>).
"""
import json
import subprocess


class TlsServer:
    def __init__(self, exe, hosts=("localhost",), fixtures=None):
        args = [exe]
        for h in hosts:
            args += ["--host", h]
        if fixtures:
            args += ["--fixtures", str(fixtures)]
        self._proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        hello = json.loads(self._proc.stdout.readline())
        self.port = hello["port"]
        self.ca = hello["ca"]
        self.connect_to = hello["connectTo"]

    def _ask(self, line):
        self._proc.stdin.write(line + "\n")
        self._proc.stdin.flush()
        answer = self._proc.stdout.readline().strip()
        if answer.startswith("error:"):
            raise RuntimeError(answer)
        return answer

    def route(self, method, path, status=200, json_body=None, body=None, headers=None, delay_ms=0):
        r = {"method": method, "path": path, "status": status, "delayMs": delay_ms}
        if headers:
            r["headers"] = headers
        if json_body is not None:
            r["json"] = json_body
        elif body is not None:
            r["body"] = body
        self._ask("route " + json.dumps(r))

    def requests(self):
        return json.loads(self._ask("requests"))

    def handshakes(self):
        return int(self._ask("handshakes"))

    def clear(self):
        self._ask("clear")

    def close(self):
        if self._proc.poll() is None:
            self._proc.stdin.close()
            self._proc.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
