"""The type stub shipped with the module names the parameters the module itself declares."""

import ast
import inspect
import os
import unittest

import tamber_client
from tamber_client import Client

STUB = os.path.join(os.path.dirname(__file__), "..", "..", "python", "tamber_client.pyi")


def stub_methods():
    with open(STUB, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    (cls,) = [n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Client"]
    return {n.name: n for n in cls.body if isinstance(n, ast.FunctionDef)}


def stub_parameters(function):
    args = function.args
    positional = [a.arg for a in args.args][1:]  # without self or cls
    defaults = [None] * (len(positional) - len(args.defaults)) + [
        ast.literal_eval(d) for d in args.defaults]
    out = [(name, default is not None or i >= len(positional) - len(args.defaults), default)
           for i, (name, default) in enumerate(zip(positional, defaults))]
    out += [(a.arg, True, ast.literal_eval(d)) for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return out


def module_parameters(signature):
    out = []
    for p in signature.parameters.values():
        if p.name in ("self", "$self", "cls"):
            continue
        has_default = p.default is not inspect.Parameter.empty
        out.append((p.name, has_default, p.default if has_default else None))
    return out


class StubTest(unittest.TestCase):
    def test_every_method_of_the_module_is_in_the_stub_with_its_parameters(self):
        methods = stub_methods()
        module_names = {name for name in vars(Client) if not name.startswith("_")}
        self.assertEqual(module_names, set(methods) - {"__new__"})
        for name in sorted(module_names):
            with self.subTest(method=name):
                self.assertEqual(stub_parameters(methods[name]),
                                 module_parameters(inspect.signature(getattr(Client, name))))

    def test_the_constructor_matches(self):
        self.assertEqual(stub_parameters(stub_methods()["__new__"]),
                         module_parameters(inspect.signature(Client)))

    def test_all_is_declared(self):
        self.assertEqual(tamber_client.__all__, ["Client"])


if __name__ == "__main__":
    unittest.main()
