#include "account/user_service.hpp"

#include <memory>

#include "account/account_core.hpp"
#include "kit/account_settings.hpp"
#include "kit/handoff.hpp"

namespace mvapp {

UserService& UserService::shared() {
    static UserService instance;
    return instance;
}

void UserService::getOrCreateUser(QObject* context, std::function<void(UserResult)> done) {
    auto result = std::make_shared<UserResult>();
    handoff::offMain(
        context, [this, result] { *result = getOrCreateUserNow(); },
        [done = std::move(done), result] {
            if (done) done(std::move(*result));
        });
}

void UserService::fetchUser(DefaultUser user, QObject* context,
                            std::function<void(UserResult)> done) {
    auto result = std::make_shared<UserResult>();
    handoff::offMain(
        context, [this, user, result] { *result = fetchUserNow(user); },
        [done = std::move(done), result] {
            if (done) done(std::move(*result));
        });
}

UserResult UserService::getOrCreateUserNow() {
    if (auto cached = loadCachedUser()) return fetchUserNow(*cached);
    auto text = takeCoreString(accountCore().createDefaultUser());
    if (!text) return {std::nullopt, UserServiceError::coreCallFailed, {}};
    UserResult result = decodeUser(*text);
    if (result.ok()) saveCachedUser(*result.user);
    return result;
}

UserResult UserService::fetchUserNow(const DefaultUser& user) {
    if (!isCText(user.userId) || !isCText(user.deviceUuid)) {
        return {std::nullopt, UserServiceError::invalidJSON, {}};
    }
    auto text =
        takeCoreString(accountCore().getUserData(user.userId.c_str(), user.deviceUuid.c_str()));
    if (!text) return {std::nullopt, UserServiceError::coreCallFailed, {}};
    UserResult result = decodeUser(*text);
    // A failed refresh leaves the copy as it was.
    if (result.ok()) saveCachedUser(*result.user);
    return result;
}

std::string cachedDeviceUserId() {
    const auto user = UserService::shared().loadCachedUser();
    return user ? user->userId : std::string();
}

std::optional<DefaultUser> UserService::loadCachedUser() const {
    const auto data = AccountSettings().cachedUserData();
    if (!data || data->isEmpty()) return std::nullopt;
    return decodeDefaultUser(data->toStdString()).value;
}

void UserService::saveCachedUser(const DefaultUser& user) const {
    const std::string json = encode(user);
    AccountSettings settings;
    settings.setCachedUserData(QByteArray::fromStdString(json));
    settings.commit();
}

UserResult UserService::decodeUser(const std::string& text) const {
    if (!isUtf8(text)) return {std::nullopt, UserServiceError::invalidJSON, {}};
    auto decoded = decodeDefaultUser(text);
    if (!decoded) return {std::nullopt, std::nullopt, decoded.error};
    return {std::move(decoded.value), std::nullopt, {}};
}

}  // namespace mvapp
