// The base of tests that need the GPU. They run on whatever EGL offers (llvmpipe here and on CI) and skip
// only when EGL itself is not installed.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "gpu/gpu.h"
#include "pennet_embeds/render.h"

namespace pennet_embeds::testing {

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu_ = render::shared_gpu();
    if (gpu_ != nullptr) return;
    auto probe = gpu::Gpu::create();
    if (!probe && probe.error().causes_string().find("libEGL.so.1 is not installed") != std::string::npos) {
      GTEST_SKIP() << "EGL is not installed: " << probe.error().to_string();
    }
    FAIL() << "no GPU: " << (probe ? std::string("it opens now") : probe.error().to_string());
  }

  gpu::Gpu* gpu_ = nullptr;
};

}  // namespace pennet_embeds::testing
