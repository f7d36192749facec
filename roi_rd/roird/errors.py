"""The one kind of error a user can cause: it ends a run with its message on one line."""


class RdError(Exception):
    """A mistake in the command line or the inputs; str() is the whole message."""
