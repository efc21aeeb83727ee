"""The small account file that login and company identification answer from.

Form: {"accounts": [{"email", "password", "name", "phone", "roles": [...],
                     "companyId", "companyEmail", "companyName"}]}.
"""

import hmac
import json


def supporter_form(account):
    return ["1.0", account["email"], account.get("name", ""), account.get("phone", ""),
            list(account.get("roles", []))]


class Accounts:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self._accounts = json.load(f)["accounts"]

    def login(self, email, password):
        for account in self._accounts:
            if account["email"] == email and hmac.compare_digest(
                    account["password"].encode(), password.encode()):
                return account
        return None

    def company(self, text):
        """The company properties of the company whose identifier or e-mail address is text."""
        members = [a for a in self._accounts if text in (a["companyId"], a["companyEmail"])]
        if not members:
            return None
        first = members[0]
        return ["1.0", first["companyEmail"], first["companyName"], [supporter_form(a) for a in members]]
