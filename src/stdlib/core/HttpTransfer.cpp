/*
 * Ties the platform's HTTP transfer to a run by handing it the run's stop flag as a callback and
 * its certificate setting.
 */
#include "stdlib/core/HttpTransfer.h"

#include "language/tree/Interpreter.h"

namespace tolvarine {

HttpResult performHttp(const Interpreter& interpreter, const HttpRequest& request) {
    const std::optional<std::string> trusted = interpreter.host().setting(RunSetting::trustedCertificates);
    return performHttp(
        request, [&interpreter] { return interpreter.stopRequested(); }, trusted.value_or(std::string()));
}

} // namespace tolvarine
