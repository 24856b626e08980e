# How far lethal-time limits fall short when one cohort is counted at every reading.
#   Rscript bench/lt_cohort_coverage.R
# Death times with log10(T) ~ N(log10(48), 1/4) (a probit line of slope 4 on log10 hours), 20
# animals, readings at 24, 48, 72 and 96 h (OECD 203). "cohort": the same 20 counted at every
# reading (cumulative deaths); "independent": 20 new animals at each reading. Each set fitted
# as the program fits an LT table: glm probit on log10(time), covariance inflated by
# g = Pearson / (rows - 2) when above 1, delta-method limits log10 LT50 -/+ 1.96 se.
set.seed(20261221)
times <- c(24, 48, 72, 96); n <- 20; mu <- log10(48); slope <- 4; runs <- 4000
one <- function(cohort) {
  dead <- if (cohort) {
    t <- 10^rnorm(n, mu, 1 / slope)
    sapply(times, function(x) sum(t <= x))
  } else {
    rbinom(length(times), n, pnorm(slope * (log10(times) - mu)))
  }
  fit <- suppressWarnings(glm(cbind(dead, n - dead) ~ log10(times),
                              family = binomial(link = "probit")))
  b <- coef(fit)
  if (!fit$converged || any(is.na(b)) || b[2] <= 0 || b[2] > 50) return(c(NA, NA))
  g <- sum(residuals(fit, "pearson")^2) / (length(times) - 2)
  V <- vcov(fit) * max(g, 1)
  L <- -b[1] / b[2]
  grad <- c(-1 / b[2], b[1] / b[2]^2)
  c(L, sqrt(drop(t(grad) %*% V %*% grad)))
}
for (cohort in c(TRUE, FALSE)) {
  r <- t(replicate(runs, one(cohort)))
  r <- r[complete.cases(r), ]
  covered <- mean(abs(r[, 1] - mu) <= 1.96 * r[, 2])
  cat(sprintf("%-12s fits %4d  coverage of the 95%% limits %.3f  sd(log10 LT50) / mean se %.2f\n",
              if (cohort) "cohort" else "independent", nrow(r), covered,
              sd(r[, 1]) / mean(r[, 2])))
}
