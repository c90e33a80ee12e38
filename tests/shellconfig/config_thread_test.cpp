/*
 * Checks that the configuration is built on a separate thread with a chosen stack size, and that
 * failures come back as text. The outcome holds either the finished record or a message. The
 * callback passed as the last argument runs on the new thread, which lets the tests look at that
 * thread from inside or make it fail.
 */
#include "shellconfig/config_thread.hpp"

#include <pthread.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace ferovanta::shellconfig {
namespace {

TEST(ShellConfigThread, BuildsTheRecordOnItsOwnThreadWithAnEightMebibyteStack) {
    const pthread_t caller = pthread_self();
    // The callback writes this and the stack size by reference from the other thread. They are
    // read only after the call has returned its outcome.
    bool other_thread = false;
    std::size_t stack = 0;
    auto outcome = build_configuration_on_thread({}, kConfigThreadStack, [&] {
        other_thread = pthread_equal(pthread_self(), caller) == 0;
        pthread_attr_t attr;
        // Inside the lambda a failed ASSERT leaves only the lambda. The stack size then stays 0
        // and the comparison at the end fails as well.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(std::holds_alternative<ShellConfiguration>(outcome)) << std::get<std::string>(outcome);
    EXPECT_EQ(std::get<ShellConfiguration>(outcome).product_name, "Ferovanta");
    EXPECT_EQ(kConfigThreadStack, 8388608u);
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(stack, kConfigThreadStack);
}

TEST(ShellConfigThread, ThreadThatCannotStartIsReported) {
    // No machine maps a stack of 64 TiB, so the thread cannot be created.
    auto outcome = build_configuration_on_thread({}, std::size_t{1} << 46, [] { ADD_FAILURE() << "thread ran"; });
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    const auto& message = std::get<std::string>(outcome);
    // rfind with position 0 matches only at the very start, so this is a prefix test. The system's
    // error number varies and is therefore not compared.
    EXPECT_EQ(message.rfind("failed to spawn thread: ", 0), 0u) << message;
    EXPECT_NE(message.find("(os error "), std::string::npos) << message;
}

TEST(ShellConfigThread, FailureOnTheThreadIsReported) {
    // An exception that escaped a thread function would end the whole process. The text of this
    // one has to arrive in the outcome instead.
    auto outcome = build_configuration_on_thread({}, kConfigThreadStack, [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "the window shell configuration thread failed: boom");
}

}  // namespace
}  // namespace ferovanta::shellconfig
