#!/usr/bin/env python3
"""Writes, for each interface named, a class Stub<Interface> that implements every method
of the SDK's WebView2.h declaration (its bases' too) with E_NOTIMPL, so that the fake
engine overrides only what the client calls.

Usage: stub_bases.py <WebView2.h> <output header> <interface>...
"""
import re
import sys

header, output, names = sys.argv[1], sys.argv[2], sys.argv[3:]
text = open(header, encoding="utf-8").read()
method = re.compile(r"virtual\s+(?:/\*.*?\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\((.*?)\)\s*=\s*0;",
                    re.S)
out = ["// Made by stub_bases.py from WebView2.h.", "#pragma once", '#include "webview2_uuids.h"', ""]
def declaration(name):
    """The interface's base and its own methods' (name, parameters)."""
    start = re.search(r"\n    %s : public (\w+)\s*\{" % re.escape(name), text)
    if not start:
        sys.exit(f"{name} is not declared in {header}")
    end = text.index("\n    };", start.end())
    methods = []
    for m in method.finditer(text, start.end(), end):
        params = " ".join(re.sub(r"/\*.*?\*/", "", m.group(2), flags=re.S).split())
        methods.append((m.group(1), params))
    return start.group(1), methods


for name in names:
    # The interface and the ones it extends, up to IUnknown: every method of each.
    chain, methods, at = [], [], name
    while at != "IUnknown":
        chain.append(at)
        at, own = declaration(at)
        methods = own + methods
    out.append(f"class Stub{name} : public {name} {{\npublic:\n  using Interface = {name};")
    tests = " || ".join(f"iid == __uuidof({i})" for i in chain)
    out.append(f"  static bool implements(REFIID iid) {{ return {tests}; }}")
    for method_name, params in methods:
        unused = re.sub(r"(\w+)(\s*(,|$))", r"/*\1*/\2", params) if params else ""
        out.append(f"  HRESULT STDMETHODCALLTYPE {method_name}({unused}) override {{ return E_NOTIMPL; }}")
    out.append("};\n")
open(output, "w", encoding="utf-8").write("\n".join(out))
