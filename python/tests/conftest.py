"""Shared data of the Python tests: the estimator fixture table shared with
the R and C++ tests, and the committed data under data/ (no test runs R)."""
import csv
import os
import struct

import pandas as pd
import pytest

import lumaris

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
FIXTURES = os.path.join(HERE, "..", "..", "tests", "testthat", "fixtures")
ESTIMATE_TABLE = os.path.join(FIXTURES, "estimate.tsv")
SPAWN_TABLE = os.path.join(FIXTURES, "spawn_seeds.tsv")
DIVERSITY_TABLE = os.path.join(FIXTURES, "diversity.tsv")


def from_bits(text):
    """A double from its 64-bit pattern in hex."""
    return struct.unpack(">d", bytes.fromhex(text))[0]


def bits(x):
    return struct.pack(">d", float(x)).hex()


def numbers(text):
    return [float(v) for v in text.split(",")]


def read_tsv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


@pytest.fixture(scope="session")
def bci():
    """vegan's BCI: species counts pooled and in plot 19, indexed by species."""
    return pd.read_csv(os.path.join(DATA, "bci.tsv"), sep="\t").set_index("species")
