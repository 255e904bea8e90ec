# How a reader's advice names an argument: in R syntax for R callers
# (samples = "rows"), as an option for the command line (--samples rows).
# Every reader message that tells the caller what to set goes through
# arg_hint() or arg_ref(), so each interface speaks its own syntax. The
# syntax is a dynamic setting: the command line sets it once, at its
# entry, with local_cli_hints(); it is restored when that call returns.

HINT_OPTION <- "lumaris.hint_syntax"

# Hints in command-line syntax until the calling function returns.
local_cli_hints <- function(envir = parent.frame()) {
  withr::local_options(stats::setNames(list("cli"), HINT_OPTION), .local_envir = envir)
}

hints_for_cli <- function() identical(getOption(HINT_OPTION), "cli")

# `arg` set to `value`: arg_hint("samples", "rows") is samples = "rows" in
# R and --samples rows on the command line; item = NA is --no-item there.
# Several values give the alternatives, joined by "or".
arg_hint <- function(arg, value) {
  one <- function(v) {
    if (hints_for_cli()) {
      if (arg == "item" && is.na(v)) return("--no-item")
      text <- as.character(v)
      if (!grepl("^[A-Za-z0-9_.,:/+-]+$", text)) text <- shQuote(text)
      return(sprintf("--%s %s", gsub("_", "-", arg, fixed = TRUE), text))
    }
    sprintf("%s = %s", arg, if (is.na(v)) "NA" else if (is.character(v)) encodeString(v, quote = "\"") else
      format(v))
  }
  paste(vapply(value, one, ""), collapse = " or ")
}

# The argument itself: `type` in R, --type on the command line.
arg_ref <- function(arg) {
  if (hints_for_cli()) paste0("--", gsub("_", "-", arg, fixed = TRUE)) else paste0("`", arg, "`")
}
