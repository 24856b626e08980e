# Benchmark tables of simulated bioassays, written as CSV:
#   probit_1000x10x4.csv  1,000 treatments x 10 doses x 4 replicates, n = 20
#   joint_50x10.csv       50 treatments x 10 doses, n = 40
#   one_million.csv       1,000,000 rows of one treatment (dose, n, dead only)
# Usage: Rscript generate_tables.R OUTDIR
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "."
set.seed(20240611)
doses <- 2^(0:9) / 8

simulate <- function(n_treat, n_rep, n) {
  rows <- expand.grid(dose = doses, replicate = seq_len(n_rep), treatment = seq_len(n_treat))
  b0 <- rnorm(n_treat, -1, 0.3)[rows$treatment]
  b1 <- runif(n_treat, 1.5, 3)[rows$treatment]
  rep_shift <- rnorm(n_treat * n_rep, 0, 0.1)[(rows$treatment - 1) * n_rep + rows$replicate]
  mu <- pnorm(b0 + rep_shift + b1 * log10(rows$dose))
  data.frame(treatment = sprintf("T%04d", rows$treatment), replicate = rows$replicate,
             dose = rows$dose, n = n, dead = rbinom(nrow(rows), n, mu))
}

write.csv(simulate(1000, 4, 20), file.path(out, "probit_1000x10x4.csv"), row.names = FALSE,
          quote = FALSE)
write.csv(simulate(50, 1, 40)[, c("treatment", "dose", "n", "dead")],
          file.path(out, "joint_50x10.csv"), row.names = FALSE, quote = FALSE)
big <- data.frame(dose = rep(doses, length.out = 1e6), n = 20L)
big$dead <- rbinom(1e6, 20, pnorm(-1 + 2 * log10(big$dose)))
write.csv(big, file.path(out, "one_million.csv"), row.names = FALSE, quote = FALSE)
