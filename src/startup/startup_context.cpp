/*
 * Gives the working day: the stored WorkingDate when valid, otherwise the clock's today.
 */
#include "startup/startup_context.h"

#include "platform/business_clock.h"

namespace si::startup {

QDate StartupContext::workingDay() const {
  return workingDate.isValid() ? workingDate : clock.today();
}

}  // namespace si::startup
