// Measures the engine's pow, sin and cos against MPFR: random arguments over the
// ranges the engine uses and far beyond, plus the hard cases (arguments near
// multiples of pi/2, bases near 1 with large exponents, subnormal and huge bases,
// zeros, infinities, NaN). Prints the largest error in ulps of the correctly rounded
// result per function and family, and fails when any is above 1 ulp or a
// non-finite or zero result differs from MPFR's (which follows C99).
//   ombrelux_pow_sin_accuracy [arguments per function, default 10000000] [seed]
#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "dsp/pow_sin.h"

namespace {

// Draws arguments family by family from one seeded generator, has MPFR compute each result to 256
// bits, and measures how far the engine's double lies from it. Oracle leaves the reference result
// in a member that its error measure then reads, so the reference must be computed first. Family
// gathers the errors, and main prints one row per family and turns the failure counts into the
// exit status. As the generator is shared, adding, resizing or reordering a random family changes
// the arguments of those after it.
constexpr mpfr_prec_t kOraclePrecision = 256;
// Errors are taken against the 256-bit value, not its rounded double, so a correctly rounded
// result already scores up to 0.5. Exactly 1.0 still passes.
constexpr double kUlpLimit = 1.0;

class Oracle {
public:
    Oracle() {
        // MPFR finds the end of this variadic list by a null pointer, which needs the cast to be
        // passed with pointer type.
        mpfr_inits2(kOraclePrecision, exact, a, b, diff, static_cast<mpfr_ptr>(nullptr));
    }
    ~Oracle() { mpfr_clears(exact, a, b, diff, static_cast<mpfr_ptr>(nullptr)); }

    // Error of `ours` in ulps of the correctly rounded result; -1 when they disagree on
    // a value that has no ulp distance (NaN, infinity, or zero against non-zero).
    double ulpError(double ours) {
        // Reads exact, which pow, sin or cos must have set just before. A finite MPFR value too
        // large for a double becomes infinity here, so the engine is then expected to overflow as
        // well.
        const double rounded = mpfr_get_d(exact, MPFR_RNDN);
        if (std::isnan(rounded) || std::isnan(ours)) return std::isnan(rounded) && std::isnan(ours) ? 0.0 : -1.0;
        if (std::isinf(rounded) || std::isinf(ours)) return rounded == ours ? 0.0 : -1.0;
        // Covers only results that are truly zero, where the sign must match too. A tiny non-zero
        // result that rounds to zero goes on to the ulp measure.
        if (mpfr_zero_p(exact)) {
            if (ours != 0.0) return -1.0;
            return std::signbit(ours) == (mpfr_signbit(exact) != 0) ? 0.0 : -1.0;
        }
        int exponent = 0;
        // frexp gives exponent 0 for zero, which would make the ulp 2^-53 and hide any underflow
        // error, so the smallest subnormal takes its place.
        std::frexp(rounded != 0.0 ? rounded : 0x1p-1074, &exponent);  // rounded in [2^(e-1), 2^e)
        // For 1.0 frexp gives exponent 1, so the ulp is 2^-52. Below the normal range the spacing
        // stops shrinking, hence the floor at 2^-1074.
        const int ulpExponent = exponent - 53 < -1074 ? -1074 : exponent - 53;
        mpfr_set_d(diff, ours, MPFR_RNDN);
        mpfr_sub(diff, diff, exact, MPFR_RNDN);
        mpfr_mul_2si(diff, diff, -ulpExponent, MPFR_RNDN);
        return std::fabs(mpfr_get_d(diff, MPFR_RNDN));
    }

    double pow(double x, double y) {
        mpfr_set_d(a, x, MPFR_RNDN);
        mpfr_set_d(b, y, MPFR_RNDN);
        mpfr_pow(exact, a, b, MPFR_RNDN);
        return ulpError(powScalar(x, y));
    }
    double sin(double x) {
        mpfr_set_d(a, x, MPFR_RNDN);
        mpfr_sin(exact, a, MPFR_RNDN);
        return ulpError(sinScalar(x));
    }
    double cos(double x) {
        mpfr_set_d(a, x, MPFR_RNDN);
        mpfr_cos(exact, a, MPFR_RNDN);
        return ulpError(cosScalar(x));
    }

    // The double nearest n pi/2.
    double nearHalfPiMultiple(double n) {
        mpfr_const_pi(a, MPFR_RNDN);
        // Halving n is exact in double, so the only roundings before the final one happen at 256
        // bits. This overwrites a but leaves exact alone.
        mpfr_mul_d(a, a, n * 0.5, MPFR_RNDN);
        return mpfr_get_d(a, MPFR_RNDN);
    }

private:
    mpfr_t exact, a, b, diff;
};

struct Family {
    std::string name;
    double worst = 0.0;
    double worstX = 0.0;
    double worstY = 0.0;
    long count = 0;
    long failures = 0;

    // A mismatch arrives as -1, which is below the limit and so needs its own test. It counts as a
    // failure but never raises worst, so a row can show a small maximum and still be marked
    // FAILED. Arguments print in hexadecimal to be reproducible exactly.
    void record(double error, double x, double y = 0.0) {
        ++count;
        if (error < 0.0 || error > kUlpLimit) {
            if (failures < 5) std::printf("  FAIL %s: x=%a y=%a error=%g ulp\n", name.c_str(), x, y, error);
            ++failures;
        }
        if (error > worst) worst = error, worstX = x, worstY = y;
    }
};

using Random = std::mt19937_64;

double uniform(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Gives each decade equal weight: between 1e-4 and 10 each of the five gets about a fifth of the
// draws. Both bounds must be positive.
double logUniform(Random& random, double low, double high) {
    return std::exp(uniform(random, std::log(low), std::log(high)));
}

// Takes the 64 random bits as they are, so NaNs, infinities and subnormals can turn up too.
double anyDouble(Random& random) {
    const uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double withinUlps(Random& random, double x, int ulps) {
    for (int k = static_cast<int>(random() % (2 * ulps + 1)) - ulps; k > 0; --k) x = std::nextafter(x, HUGE_VAL);
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    const long perFunction = argc > 1 ? std::atol(argv[1]) : 10000000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 12345;
    Random random(seed);
    Oracle oracle;
    std::vector<Family> families;
    auto run = [&](const char* name, long n, const std::function<void(Family&)>& one) {
        Family f{name};
        for (long i = 0; i < n; ++i) one(f);
        families.push_back(f);
    };
    // The random pow families add up to eight of these shares, the sin families to eight and cos
    // to two. The division truncates, so a count below 8 leaves only the fixed special values.
    const long eighth = perFunction / 8;

    // pow: the engine's ranges, then everything else.
    run("pow engine (base 1e-4..10, exponent 0.15..1)", 3 * eighth, [&](Family& f) {
        const double x = logUniform(random, 1e-4, 10.0), y = uniform(random, 0.15, 1.0);
        f.record(oracle.pow(x, y), x, y);
    });
    run("pow any positive base, result in range", 2 * eighth, [&](Family& f) {
        // The exponent runs from -1075 to 1022, which takes in subnormal bases.
        const double x = std::ldexp(uniform(random, 1.0, 2.0), static_cast<int>(random() % 2098) - 1075);
        const double l = std::fabs(std::log2(x));
        // Keeps |y * log2(x)| within 1100, just past both ends of the double range: for x = 4 y
        // reaches 550, and 4^550 is 2^1100. The floor of 1e-3 avoids dividing by zero at x = 1.
        const double y = uniform(random, -1.0, 1.0) * (1100.0 / (l > 1e-3 ? l : 1e-3));
        f.record(oracle.pow(x, y), x, y);
    });
    run("pow base near 1, large exponent", eighth, [&](Family& f) {
        // Moves up to a million steps of 2^-52 to either side of 1. The cast to signed must come
        // before the subtraction, which would otherwise wrap.
        const double x = 1.0 + static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) * 0x1p-52;
        const double y = uniform(random, -1.0, 1.0) * std::ldexp(1.0, static_cast<int>(random() % 62));
        f.record(oracle.pow(x, y), x, y);
    });
    run("pow negative base, integer exponent", eighth, [&](Family& f) {
        const double x = -logUniform(random, 1e-3, 1e3);
        // A finite negative base has a real power only for integer exponents, and an odd one makes
        // the result negative.
        const double y = std::round(uniform(random, -200.0, 200.0));
        f.record(oracle.pow(x, y), x, y);
    });
    run("pow any two doubles", eighth, [&](Family& f) {
        // Random bits often give an exponent so extreme that the result is 0, 1 or infinity, so
        // about half the draws use -4 to 4 instead.
        const double x = anyDouble(random), y = random() % 2 ? anyDouble(random) : uniform(random, -4.0, 4.0);
        f.record(oracle.pow(x, y), x, y);
    });
    {
        Family f{"pow special values (C99)"};
        // Every ordered pair is tried. 2^52 + 1 is odd and 2^53 is even, so raising -1 to them
        // must give -1 and 1.
        const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0, 0x1p-1074, -0x1p-1074,
                                   0x1p-1022, 1e308, -1e308, 0x1p53, -0x1p53, 0x1p52 + 1, -(0x1p52 + 1),
                                   HUGE_VAL, -HUGE_VAL, NAN, -NAN, 1.5, 1e-300, 0.1, 1 - 0x1p-53, 1 + 0x1p-52};
        for (double x : specials)
            for (double y : specials) f.record(oracle.pow(x, y), x, y);
        families.push_back(f);
    }

    // sin and cos.
    run("sin engine phases (0..100 rad)", 2 * eighth, [&](Family& f) {
        const double x = uniform(random, 0.0, 100.0);
        f.record(oracle.sin(x), x);
    });
    run("sin |x| up to 1e15, log-uniform", 2 * eighth, [&](Family& f) {
        const double x = (random() % 2 ? 1 : -1) * logUniform(random, 1e-300, 1e15);
        f.record(oracle.sin(x), x);
    });
    run("sin near multiples of pi/2, n up to 2^50", 2 * eighth, [&](Family& f) {
        // Drawing the power of two first spreads n over all magnitudes instead of crowding it near
        // 2^50. Close to these multiples the argument reduction cancels leading bits, which
        // exposes any error in it.
        const double n = std::floor(std::ldexp(uniform(random, 0.0, 1.0), static_cast<int>(random() % 51)));
        const double x = withinUlps(random, oracle.nearHalfPiMultiple(n), 3);
        f.record(oracle.sin(x), x);
    });
    run("sin any double (Payne-Hanek beyond 2^50)", 2 * eighth, [&](Family& f) {
        const double x = anyDouble(random);
        f.record(oracle.sin(x), x);
    });
    run("cos |x| up to 1e15 and near multiples of pi/2", 2 * eighth, [&](Family& f) {
        const double x = random() % 2 ? logUniform(random, 1e-300, 1e15)
                                      : withinUlps(random, oracle.nearHalfPiMultiple(std::floor(uniform(random, 0, 1e6))), 3);
        f.record(oracle.cos(x), x);
    });
    {
        Family f{"sin and cos special and hard values"};
        // The double closest to a multiple of pi/2 of all (Kahan and McDonald), and others.
        const double specials[] = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x1p-27, 0.7853981633974483,
                                   1.5707963267948966, 3.141592653589793, 6.283185307179586, 1e15, 0x1p50,
                                   0x1.0000000000001p50, 1e22, 0x1.6ac5b262ca1ffp+849, 6381956970095103.0 * 0x1p797,
                                   1.7976931348623157e308, -1.7976931348623157e308, HUGE_VAL, -HUGE_VAL, NAN};
        // Both functions share this family, so a printed failure gives the argument but not which
        // of the two missed.
        for (double x : specials) {
            f.record(oracle.sin(x), x);
            f.record(oracle.cos(x), x);
        }
        families.push_back(f);
    }

    bool ok = true;
    for (const Family& f : families) {
        std::printf("%-50s %10ld args  max %.4f ulp  (at x=%a y=%a)%s\n", f.name.c_str(), f.count, f.worst, f.worstX,
                    f.worstY, f.failures ? "  FAILED" : "");
        // Judges by the failure count rather than worst, which a mismatch in NaN, infinity or zero
        // leaves untouched.
        ok = ok && f.failures == 0;
    }
    return ok ? 0 : 1;
}
