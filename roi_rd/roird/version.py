"""The project's version, as project() in the top-level CMakeLists.txt gives it."""

VERSION = "1.0.0"
