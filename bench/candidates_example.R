# An example of --candidates: named settings of lumaris_fit() (lists of its
# arguments), the first being the default call. The leave-one-family-out
# report (--lofo) chooses among them for each family on the tuning split of
# the others. Constants of the estimator that the core exposes as arguments
# belong here; these two are arguments it has today.
candidates <- list(
  default = list(),
  "max_degree = 8" = list(max_degree = 8L)
)
