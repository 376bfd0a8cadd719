/*
 * Runs the device binding code against an EngineWorld, whose value store, protector and random
 * source can be told to fail and are inspected afterwards. The binding is the digest of a secret
 * stored in sealed form, and loading creates that record when it is absent. The tests follow one
 * record through creation, reuse and loss, then cover failed reads, failed creation and removal of
 * the legacy value. Table cases get a fresh world, since a record left by an earlier load would
 * turn creation into a plain read.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "studio/commands.hpp"
#include "studio/device_binding.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

TEST(DeviceBinding, DigestOfTheSecret) {
  EXPECT_EQ(device_binding_digest(std::string(32, '\0')).value(),
            "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925");
  EXPECT_EQ(device_binding_digest(std::string(31, '\0')).error(), "Saved Studio device binding is invalid.");
  // The length 3 is passed because the constructor for a plain C string would stop at the leading
  // zero byte and give an empty text.
  EXPECT_EQ(hex_encode(std::string("\x00\xAB\xFF", 3)), "00abff");
}

TEST(DeviceBinding, MadeOnceThenLoaded) {
  EngineWorld w;
  auto& s = w.studio().services;
  EXPECT_EQ(s.binding_entropy.size(), 33u);
  const auto first = device_binding_command(w.studio());
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value.get<std::string>().size(), 64u);
  EXPECT_EQ(w.values.writes, 1);
  // This reference points into the store, so it must not be read after the erase further down.
  const auto& stored = w.values.values.at(kProtectedBindingValue);
  EXPECT_EQ(stored.type, ValueType::Binary);
  EXPECT_EQ(w.protector.last_entropy, s.binding_entropy);

  EXPECT_EQ(device_binding_command(w.studio()).value, first.value);
  EXPECT_EQ(w.values.writes, 1) << "the second call writes nothing";

  // Without the stored record the old secret cannot be recovered: a new one is made, and the
  // device gets a different binding.
  w.values.values.erase(kProtectedBindingValue);
  const auto renewed = load_device_binding(s);
  ASSERT_TRUE(renewed);
  EXPECT_NE(*renewed, first.value.get<std::string>());
}

TEST(DeviceBinding, StoredValuesThatAreNotReplaced) {
  struct Case {
    const char* name;
    std::function<void(EngineWorld&)> arrange;
    std::string sentence;
  };
  const auto stored = [](ValueType t, std::string bytes) {
    return [t, bytes](EngineWorld& w) { w.values.values[kProtectedBindingValue] = {t, bytes}; };
  };
  // Size is checked before unsealing: 1025 bytes fail as invalid, while 1024 bytes reach the
  // protector and fail there. A record that unseals to 31 bytes is refused too, one short of the
  // 32 the digest accepts.
  const Case cases[] = {
      {"a text value", stored(ValueType::String, "sealed"), "Saved Studio device binding is invalid."},
      {"0 bytes", stored(ValueType::Binary, ""), "Saved Studio device binding is invalid."},
      {"1025 bytes", stored(ValueType::Binary, std::string(1025, 'x')), "Saved Studio device binding is invalid."},
      {"1024 bytes of another user", stored(ValueType::Binary, std::string(1024, 'x')),
       "The system keyring could not unlock the Studio device binding."},
      {"a secret of 31 bytes",
       stored(ValueType::Binary, "sealed:Quillora Studio device binding v1:" + std::string(31, 'a')),
       "Saved Studio device binding is invalid."},
      {"unreadable", [](EngineWorld& w) { w.values.unreadable.insert(kProtectedBindingValue); },
       "Quillora could not open its Studio device store."},
      {"empty once unprotected",
       [](EngineWorld& w) {
         w.values.values[kProtectedBindingValue] = {ValueType::Binary, "sealed:Quillora Studio device binding v1:x"};
         w.protector.empty_result = true;
       },
       "The system keyring returned an empty Studio device binding."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    c.arrange(w);
    const auto before = w.values.values;
    EXPECT_EQ(load_device_binding(w.studio().services).error(), c.sentence) << c.name;
    EXPECT_EQ(w.values.writes, 0) << c.name << ": never replaced";
    EXPECT_EQ(w.values.values.size(), before.size()) << c.name;
  }
}

TEST(DeviceBinding, CreationFailures) {
  struct Case {
    const char* name;
    std::function<void(EngineWorld&)> arrange;
    std::string sentence;
  };
  // No record exists at the start, so these loads take the creating route. Here empty_result acts
  // on sealing, where the previous test used it on unsealing; both give the same sentence.
  const Case cases[] = {
      {"store", [](EngineWorld& w) { w.values.open_fails = true; }, "Quillora could not open its Studio device store."},
      {"random", [](EngineWorld& w) { w.random.fails = true; }, "The system could not create a Studio device binding."},
      {"protect", [](EngineWorld& w) { w.protector.protect_fails = true; },
       "The system keyring could not protect the Studio device binding."},
      {"empty", [](EngineWorld& w) { w.protector.empty_result = true; },
       "The system keyring returned an empty Studio device binding."},
      {"save", [](EngineWorld& w) { w.values.write_fails = true; },
       "Quillora could not save its Studio device binding."},
  };
  for (const auto& c : cases) {
    EngineWorld w;
    c.arrange(w);
    EXPECT_EQ(load_device_binding(w.studio().services).error(), c.sentence) << c.name;
  }
}

TEST(DeviceBinding, LegacyValue) {
  for (auto type : {ValueType::String, ValueType::ExpandString, ValueType::MultiString}) {
    EngineWorld w;
    w.values.values[kLegacyBindingValue] = {type, "old"};
    ASSERT_TRUE(load_device_binding(w.studio().services));
    EXPECT_FALSE(w.values.values.count(kLegacyBindingValue));
  }
  EngineWorld w;
  w.values.values[kLegacyBindingValue] = {ValueType::Dword, std::string(4, '\1')};
  ASSERT_TRUE(load_device_binding(w.studio().services));
  EXPECT_TRUE(w.values.values.count(kLegacyBindingValue)) << "a number stays";
  // The load above already made a protected binding, so this one shows that legacy cleanup also
  // runs when a binding exists, and that a failed removal fails the load.
  w.values.values[kLegacyBindingValue] = {ValueType::String, "old"};
  w.values.remove_fails = true;
  EXPECT_EQ(load_device_binding(w.studio().services).error(),
            "Quillora could not remove its legacy Studio device binding.");
}
