"""Signs requests with botocore's SigV4 signer, as an independent check of ours.

Reads a JSON list of requests on standard input and prints the list of their Authorization
headers. Each request: method, host, path (as sent), query ([[key, value]], unencoded), headers
([[name, value]]), body (text), accessKey, secretKey, token (or null), region, service, time
("YYYYMMDDTHHMMSSZ")."""
import datetime
import hashlib
import json
import sys

import botocore
import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


class _FixedClock(datetime.datetime):
    at = None

    @classmethod
    def utcnow(cls):
        return cls.at


class _Clock:
    datetime = _FixedClock


def sign(case):
    body = case["body"].encode("utf-8")
    headers = {"X-Amz-Content-SHA256": hashlib.sha256(body).hexdigest()}
    for name, value in case["headers"]:
        headers[name] = value
    request = AWSRequest(
        method=case["method"],
        url="https://" + case["host"] + case["path"],
        headers=headers,
        data=body,
        params=[tuple(p) for p in case["query"]],
    )
    _FixedClock.at = datetime.datetime.strptime(case["time"], "%Y%m%dT%H%M%SZ")
    creds = Credentials(case["accessKey"], case["secretKey"], case["token"])
    botocore.auth.SigV4Auth(creds, case["service"], case["region"]).add_auth(request)
    return request.headers["Authorization"]


def main():
    botocore.auth.datetime = _Clock
    cases = json.load(sys.stdin)
    json.dump([sign(c) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
