# R's glm with probit link fitted to every treatment of a table, as the per-treatment
# analysis does (replicate indicators when a treatment has several replicates).
# Usage: Rscript r_glm_loop.R FILE [REPEATS]
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 1) as.integer(args[2]) else 3
run <- function() {
  d <- read.csv(args[1])
  d$log10dose <- log10(d$dose)
  fits <- lapply(split(d, d$treatment), function(x) {
    f <- if (length(unique(x$replicate)) > 1) {
      glm(dead / n ~ log10dose + factor(replicate), weights = n,
          family = binomial(link = "probit"), data = x)
    } else {
      glm(dead / n ~ log10dose, weights = n, family = binomial(link = "probit"), data = x)
    }
    vcov(f)
    f
  })
  length(fits)
}
times <- numeric(repeats)
for (i in seq_len(repeats)) times[i] <- system.time(n <- run())[["elapsed"]]
cat(sprintf("treatments=%d repeats=%d seconds=%.6f\n", n, repeats, median(times)))
