#include "model/data.h"

namespace uc {

Data::Data() = default;

}  // namespace uc
