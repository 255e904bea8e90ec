# The package's conditions. Every error has class "lumaris_error" and one
# specific class (lumaris_error_type, lumaris_error_value, ...); every
# warning has class "lumaris_warning" and one specific class. The message of
# an error about an argument names the argument, and the condition carries
# it in `arg` (and any further fields given, e.g. the `row` of a table).

lumaris_abort <- function(message, class, arg = NULL, call = sys.call(-1), ...) {
  stop(errorCondition(
    if (is.null(arg)) message else paste0("Invalid `", arg, "`: ", message),
    class = c(class, "lumaris_error"), call = call, arg = arg, ...))
}

lumaris_warn <- function(message, class, call = NULL) {
  warning(warningCondition(message, class = c(class, "lumaris_warning"), call = call))
}
