# R's glm fitting the three joint probit models (full, parallel, common) of a table and
# the two likelihood-ratio tests, as the combined analysis does.
# Usage: Rscript r_joint_models.R FILE [REPEATS]
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 1) as.integer(args[2]) else 5
d <- read.csv(args[1])
d$log10dose <- log10(d$dose)
d$treatment <- factor(d$treatment, levels = sort(unique(d$treatment), method = "radix"))
run <- function() {
  full <- glm(dead / n ~ treatment * log10dose, weights = n,
              family = binomial(link = "probit"), data = d)
  parallel <- glm(dead / n ~ treatment + log10dose, weights = n,
                  family = binomial(link = "probit"), data = d)
  common <- glm(dead / n ~ log10dose, weights = n, family = binomial(link = "probit"), data = d)
  k <- nlevels(d$treatment)
  p_par <- 1 - pchisq(max(deviance(parallel) - deviance(full), 0), k - 1)
  p_eq <- 1 - pchisq(max(deviance(common) - deviance(full), 0), 2 * (k - 1))
  vcov(full); vcov(parallel)
  c(p_par, p_eq)
}
times <- numeric(repeats)
for (i in seq_len(repeats)) times[i] <- system.time(p <- run())[["elapsed"]]
cat(sprintf("treatments=%d parallelism_p=%.4g repeats=%d seconds=%.6f\n",
            nlevels(d$treatment), p[1], repeats, median(times)))
