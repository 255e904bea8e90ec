library(testthat)
library(lumaris)

test_check("lumaris")
