#!/usr/bin/env python3
"""Writes the address sets of the URL benchmarks (bench/data/url-*.json).

Each set is a JSON array of [input, base] pairs (base null for absolute addresses). The WPT
set is the valid inputs of tests/data/wpt/urltestdata.json; the others are made here from
fixed parts and a seeded generator, so that the files are the same on every run.
Run from the repository root: bench/data/make_url_sets.py
"""
import json
import pathlib
import random
import string
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "bench" / "data"
rng = random.Random(20261218)

SERVICE = "https://app.corvane.example"
B64URL = string.ascii_letters + string.digits + "-_"


def token(n, alphabet=B64URL):
    return "".join(rng.choice(alphabet) for _ in range(n))


def hexid(n):
    return token(n, "0123456789abcdef")


def uuid():
    return f"{hexid(8)}-{hexid(4)}-4{hexid(3)}-{rng.choice('89ab')}{hexid(3)}-{hexid(12)}"


def q(value):
    return urllib.parse.quote(value, safe="")


WORDS = ["alpha", "orion", "budget", "launch", "roadmap", "design", "q3-review", "hiring",
         "support", "infra", "mobile", "billing", "onboarding", "release-2026-12"]
SEARCHES = ["quarterly report", "invoice 2026", "design review notes", "déjà vu",
            "launch plan", "who is on call", "budget+forecast", "meeting notes 12/18"]


def wpt():
    cases = json.loads((ROOT / "tests/data/wpt/urltestdata.json").read_text(encoding="utf-8"))
    return [[c["input"], c["base"]] for c in cases
            if isinstance(c, dict) and not c.get("failure")]


def service_path():
    project = rng.choice(WORDS)
    kind = rng.randrange(10)
    if kind == 0:
        return rng.choice(["/", "/inbox", "/today", "/settings/notifications",
                           "/settings/profile", "/calendar/week", "/files"])
    if kind == 1:
        return f"/chat/{uuid()}?focus=message&id={rng.randrange(10**6)}"
    if kind == 2:
        return (f"/projects/{project}/tasks/{rng.randrange(10**4)}"
                f"?view={rng.choice(['board', 'list', 'timeline'])}"
                f"&filter=assignee%3Ame%2Cstatus%3Aopen#comment-{rng.randrange(10**5)}")
    if kind == 3:
        return (f"/search?q={q(rng.choice(SEARCHES))}&from=2026-0{rng.randrange(1, 10)}-01"
                f"&to=2026-12-31&sort={rng.choice(['recent', 'relevance'])}&page={rng.randrange(1, 9)}")
    if kind == 4:
        return (f"/files/{project}/{rng.choice(['Report Q1.pdf', 'Roadmap%202027.key', 'notes.md'])}"
                .replace(" ", "%20") + f"?version={rng.randrange(1, 40)}&download=1")
    if kind == 5:
        return (f"/calendar/2026/12/{rng.randrange(1, 29)}/event/{hexid(24)}"
                f"?tz=Europe%2FBerlin&return=%2Fcalendar%2Fweek")
    if kind == 6:
        return f"/inbox/thread/{hexid(16)}#msg-{hexid(16)}"
    if kind == 7:
        return (f"/api/v2/workspaces/{rng.randrange(10**6)}/channels/{hexid(12)}/messages"
                f"?before={rng.randrange(10**12)}&limit=50&include=reactions,threads,files")
    if kind == 8:
        return (f"/projects/{project}/docs/{hexid(10)}/edit?mode=suggest&cursor={rng.randrange(10**4)}"
                f"&utm_source=email&utm_medium=digest&utm_campaign=weekly-{rng.randrange(52)}")
    return f"/people/{token(8, string.ascii_lowercase)}.{token(6, string.ascii_lowercase)}?tab=activity"


def service():
    return [[SERVICE + service_path(), None] for _ in range(500)]


def callback(provider):
    return f"{SERVICE}/auth/{provider}/callback"


def state():
    return token(rng.choice([43, 64, 128, 172]))


def pkce():
    return f"&code_challenge={token(43)}&code_challenge_method=S256"


def google():
    scopes = "openid email profile https://www.googleapis.com/auth/calendar.readonly " \
             "https://www.googleapis.com/auth/drive.file"
    return ("https://accounts.google.com/o/oauth2/v2/auth"
            f"?client_id={rng.randrange(10**11, 10**12)}-{token(32, string.ascii_lowercase + string.digits)}"
            f".apps.googleusercontent.com&redirect_uri={q(callback('google'))}&response_type=code"
            f"&scope={q(scopes)}&state={state()}&nonce={token(32)}&access_type=offline"
            f"&prompt=consent&include_granted_scopes=true{pkce()}")


def apple():
    return ("https://appleid.apple.com/auth/authorize"
            f"?client_id=example.corvane.signin&redirect_uri={q(callback('apple'))}"
            f"&response_type=code%20id_token&scope=name%20email&response_mode=form_post"
            f"&state={state()}&nonce={token(43)}&frame_id={uuid()}&m=12&v=1.5.5")


def github():
    return ("https://github.com/login/oauth/authorize"
            f"?client_id=Iv1.{hexid(16)}&redirect_uri={rng.choice([q(callback('github')), callback('github')])}"
            f"&scope=read%3Auser%20user%3Aemail%20repo&state={state()}&allow_signup=true{pkce()}")


def slack():
    return ("https://slack.com/openid/connect/authorize"
            f"?response_type=code&client_id={rng.randrange(10**12)}.{rng.randrange(10**12)}"
            f"&scope=openid%2Cemail%2Cprofile&redirect_uri={q(callback('slack'))}"
            f"&state={state()}&team=T{token(10, string.ascii_uppercase + string.digits)}&nonce={token(32)}")


def x():
    return ("https://twitter.com/i/oauth2/authorize"
            f"?response_type=code&client_id={token(34)}&redirect_uri={q(callback('x'))}"
            f"&scope=tweet.read%20users.read%20follows.read%20offline.access&state={state()}{pkce()}")


def microsoft():
    return ("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
            f"?client_id={uuid()}&response_type=code&redirect_uri={q(callback('microsoft'))}"
            f"&response_mode=query&scope=openid+profile+offline_access+https%3A%2F%2Fgraph.microsoft.com%2FUser.Read"
            f"&state={state()}&sso_reload=true{pkce()}")


def stripe():
    return (f"https://checkout.stripe.com/c/pay/cs_live_{token(58, string.ascii_letters + string.digits)}"
            f"#{token(rng.choice([120, 240, 360]), string.ascii_letters + string.digits)}")


def signin():
    makers = [google, apple, github, slack, x, microsoft, stripe]
    return [[rng.choice(makers)(), None] for _ in range(350)]


NAMES = ["support", "billing", "ana.lima", "j.smith", "team+alerts", "noreply", "ops"]


def mailto_tel():
    out = []
    for _ in range(100):
        kind = rng.randrange(4)
        who = f"{rng.choice(NAMES)}@corvane.example"
        if kind == 0:
            out.append(f"mailto:{who}")
        elif kind == 1:
            out.append(f"mailto:{who}?subject={q('Re: ' + rng.choice(SEARCHES))}")
        elif kind == 2:
            body = q("Hello,\nsee the link: " + SERVICE + service_path())
            out.append(f"mailto:{who},{rng.choice(NAMES)}@example.com?cc=ops@corvane.example"
                       f"&subject=Invoice%20{rng.randrange(10**5)}&body={body}")
        else:
            out.append(f"mailto:?to={q(who)}&subject=Meeting%20notes")
    for _ in range(100):
        kind = rng.randrange(3)
        number = f"+{rng.randrange(1, 99)}-{rng.randrange(100, 999)}-{rng.randrange(1000, 9999)}"
        if kind == 0:
            out.append(f"tel:{number}")
        elif kind == 1:
            out.append(f"tel:{number};ext={rng.randrange(100, 999)}")
        else:
            out.append(f"tel:+44%2020%20{rng.randrange(1000, 9999)}%20{rng.randrange(1000, 9999)}")
    return [[a, None] for a in out]


def deep_links():
    out = []
    for _ in range(250):
        kind = rng.randrange(6)
        if kind == 0:
            out.append(rng.choice(["corvane://inbox", "corvane://today", "corvane://settings"]))
        elif kind == 1:
            out.append(f"corvane://chat/{uuid()}?focus=message&id={rng.randrange(10**6)}")
        elif kind == 2:
            out.append(f"corvane://open?path={q(service_path())}")
        elif kind == 3:
            out.append(f"corvane://auth/callback?code={token(40)}&state={state()}")
        elif kind == 4:
            out.append(f"corvane:///projects/{rng.choice(WORDS)}/tasks/{rng.randrange(10**4)}#comment-{rng.randrange(10**5)}")
        else:
            out.append(f"corvane://invite/{token(22)}?workspace={rng.choice(WORDS)}&ref=email")
    return [[a, None] for a in out]


def relative():
    base = f"{SERVICE}/projects/alpha/tasks/142?view=board#comment-7"
    out = []
    for _ in range(300):
        kind = rng.randrange(8)
        if kind == 0:
            out.append(service_path())
        elif kind == 1:
            out.append(f"../{rng.randrange(10**4)}?view=list")
        elif kind == 2:
            out.append(f"./comments/{rng.randrange(10**5)}")
        elif kind == 3:
            out.append(f"?view={rng.choice(['board', 'list'])}&page={rng.randrange(9)}")
        elif kind == 4:
            out.append(f"#comment-{rng.randrange(10**5)}")
        elif kind == 5:
            out.append(f"//cdn.corvane.example/avatars/{hexid(32)}.png?s=64")
        elif kind == 6:
            out.append(f"../../{rng.choice(WORDS)}/files/Report%20Q{rng.randrange(1, 5)}.pdf")
        else:
            out.append(f"../../../settings/notifications?section=email#digest")
    return [[a, base] for a in out]


ROUTES = ["/", "/inbox", "/today", "/files", "/calendar", "/settings", "/people", "/chat"]


def short():
    # Short plain addresses as a web app requests them by the hundred: routes, avatars and
    # thumbnails with a small query, scripts and styles by content hash.
    out = []
    for _ in range(500):
        kind = rng.randrange(5)
        if kind == 0:
            out.append(SERVICE + rng.choice(ROUTES))
        elif kind == 1:
            out.append(f"{SERVICE}/chat/{rng.randrange(10**5)}")
        elif kind == 2:
            out.append(f"https://cdn.corvane.example/avatars/{hexid(8)}.png?s={rng.choice([32, 64, 128])}")
        elif kind == 3:
            out.append(f"https://cdn.corvane.example/assets/app.{hexid(8)}.{rng.choice(['js', 'css'])}")
        else:
            out.append(f"{SERVICE}/{rng.choice(WORDS)}?tab={rng.randrange(5)}#top")
    return [[a, None] for a in out]


SETS = {"wpt": wpt, "service": service, "signin": signin, "mailto-tel": mailto_tel,
        "deep-links": deep_links, "relative": relative, "short": short}

for name, make in SETS.items():
    path = OUT / f"url-{name}.json"
    lines = (json.dumps(pair, ensure_ascii=False) for pair in make())
    path.write_text("[\n" + ",\n".join(lines) + "\n]\n", encoding="utf-8")
    print(path.relative_to(ROOT))
