# The table of the bootstrap benchmark and R's parametric bootstrap of it: for each of the first
# R_TREATMENTS treatments (all with 0), B resamples of the fitted binomial at each dose, each
# refitted by glm, the 2.5 and 97.5 percentiles of log10 LC50. Prints the seconds R took and the
# fits it made.
#   Rscript bootstrap_speed.R make OUT.csv        (100 treatments x 6 doses, n = 20)
#   Rscript bootstrap_speed.R boot OUT.csv B [R_TREATMENTS]
args <- commandArgs(trailingOnly = TRUE)
if (args[1] == "make") {
  set.seed(1)
  d <- do.call(rbind, lapply(1:100, function(k) {
    dose <- 2^(0:5)
    p <- pnorm(-1.5 + runif(1, 1.5, 2.5) * log10(dose) + runif(1, -0.3, 0.3))
    data.frame(treatment = sprintf("T%03d", k), dose = dose, n = 20, dead = rbinom(6, 20, p))
  }))
  write.csv(d, args[2], row.names = FALSE)
  quit()
}
d <- read.csv(args[2])
B <- as.integer(args[3])
keep <- if (length(args) > 3) as.integer(args[4]) else 0
labels <- unique(d$treatment)
if (keep > 0) labels <- labels[seq_len(keep)]
set.seed(2)
t0 <- proc.time()[["elapsed"]]
fits <- 0
for (label in labels) {
  s <- d[d$treatment == label, ]
  fit <- glm(cbind(dead, n - dead) ~ log10(dose), binomial("probit"), s)
  P <- fitted(fit)
  theta <- rep(NA, B)
  for (k in 1:B) {
    y <- rbinom(nrow(s), s$n, P)
    r <- suppressWarnings(glm(cbind(y, s$n - y) ~ log10(s$dose), binomial("probit")))
    fits <- fits + 1
    if (r$converged) theta[k] <- -coef(r)[1] / coef(r)[2]
  }
  q <- quantile(theta, c(0.025, 0.975), na.rm = TRUE)
}
cat(sprintf("%.3f %d\n", proc.time()[["elapsed"]] - t0, fits))
