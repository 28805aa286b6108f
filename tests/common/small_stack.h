#pragma once
// Runs a call on a thread with a small stack. A walk that takes one call frame
// per level of a deep hierarchy then overflows in every build, whatever frame
// sizes the optimiser or the sanitizers give it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

inline void RunOnSmallStack(const std::function<void()>& call, size_t bytes = 512 * 1024) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    const int made = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&call));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(made, 0);
    pthread_join(thread, nullptr);
}
