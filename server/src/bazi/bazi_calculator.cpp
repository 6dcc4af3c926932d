/*
 * Creates the server's calculator, an AlmanacCalculator owned by the caller.
 */
#include "bazi/bazi_calculator.h"

#include "bazi/almanac_calculator.h"

std::unique_ptr<BaziCalculator> BaziCalculator::create()
{
    return std::make_unique<AlmanacCalculator>();
}
