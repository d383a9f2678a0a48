#pragma once
// A visitor made of lambdas, one per alternative of a variant.

namespace ovrane::foundation {

template <class... Fs>
struct overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace ovrane::foundation
