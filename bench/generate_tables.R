# Benchmark tables of simulated bioassays, written as CSV:
#   probit_1000x10x4.csv  1,000 treatments x 10 doses x 4 replicates, n = 20 (per-treatment run)
#   joint_50x10.csv       50 treatments x 10 doses, n = 40
#   one_million.csv       1,000,000 rows of one treatment (dose, n, dead only)
#   joint_1000x40.csv     1,000 treatments x 10 doses x 4 batches, n = 40, slopes unequal
#   joint_5000x40.csv     the same with 5,000 treatments
#   joint_200x40.csv, joint_500x40.csv   the same with 200 and 500 (R's joint fits where
#                         1,000 do not fit in its memory cap)
#   reps_60000.csv        one treatment, 10,000 replicate labels x 6 doses, n = 20
#   rows_1048575.csv      one treatment, 1,048,575 rows (the most a worksheet holds below its
#                         header), also converted to .xlsx by run_bench.sh
#   rows_1e7.csv          one treatment, 10,000,000 rows (dose, n, dead only)
# Usage: Rscript generate_tables.R OUTDIR
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "."
set.seed(20240611)
doses <- 2^(0:9) / 8
save <- function(d, name) write.csv(d, file.path(out, name), row.names = FALSE, quote = FALSE)

simulate <- function(n_treat, n_rep, n) {
  rows <- expand.grid(dose = doses, replicate = seq_len(n_rep), treatment = seq_len(n_treat))
  b0 <- rnorm(n_treat, -1, 0.3)[rows$treatment]
  b1 <- runif(n_treat, 1.5, 3)[rows$treatment]
  rep_shift <- rnorm(n_treat * n_rep, 0, 0.1)[(rows$treatment - 1) * n_rep + rows$replicate]
  mu <- pnorm(b0 + rep_shift + b1 * log10(rows$dose))
  data.frame(treatment = sprintf("T%04d", rows$treatment), replicate = rows$replicate,
             dose = rows$dose, n = n, dead = rbinom(nrow(rows), n, mu))
}
joint <- function(k) {
  rows <- expand.grid(batch = 1:4, dose = doses, treatment = seq_len(k))
  b0 <- rnorm(k, -1, 0.3)[rows$treatment]
  b1 <- runif(k, 1, 4)[rows$treatment]
  mu <- pnorm(b0 + b1 * log10(rows$dose))
  data.frame(treatment = sprintf("T%05d", rows$treatment), dose = rows$dose, n = 40L,
             dead = rbinom(nrow(rows), 40L, mu))
}
one_treatment <- function(rows) {
  d <- data.frame(dose = rep(doses, length.out = rows), n = 20L)
  d$dead <- rbinom(rows, 20L, pnorm(-1 + 2 * log10(d$dose)))
  d
}

save(simulate(1000, 4, 20), "probit_1000x10x4.csv")
save(simulate(50, 1, 40)[, c("treatment", "dose", "n", "dead")], "joint_50x10.csv")
save(one_treatment(1e6), "one_million.csv")
save(joint(1000), "joint_1000x40.csv")
save(joint(5000), "joint_5000x40.csv")
r <- expand.grid(dose = doses[3:8], replicate = 1:10000)
mu <- pnorm(-1 + 2 * log10(r$dose) + rnorm(10000, 0, 0.1)[r$replicate])
save(data.frame(treatment = "A", replicate = sprintf("R%05d", r$replicate), dose = r$dose,
                n = 20L, dead = rbinom(nrow(r), 20L, mu)), "reps_60000.csv")
save(one_treatment(1048575), "rows_1048575.csv")
save(one_treatment(1e7), "rows_1e7.csv")
save(joint(200), "joint_200x40.csv")
save(joint(500), "joint_500x40.csv")
