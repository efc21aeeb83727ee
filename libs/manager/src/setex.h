// std::setex: the program's own name for an ordered set, kept because interfaces of the whole
// system are written with it. Behaves exactly as std::set; adds nothing.
#pragma once

#include <functional>
#include <memory>
#include <set>

namespace std {

template <class Key, class Compare = less<Key>, class Allocator = allocator<Key>>
class setex : public set<Key, Compare, Allocator> {
public:
    using set<Key, Compare, Allocator>::set;
};

} // namespace std
