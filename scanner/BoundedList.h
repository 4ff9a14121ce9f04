#pragma once
// "These, and N more": the first `most` items of a list whose length a file decides, the rest only
// counted, so that a file built to hold millions of them costs no more than an honest one.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

template <typename T, size_t most>
class BoundedList {
public:
  // False, with the item counted, where the list is full.
  bool add(T item) {
    if (items_.size() >= most) {
      ++notListed_;
      return false;
    }
    items_.push_back(std::move(item));
    return true;
  }
  bool full() const { return items_.size() >= most; }
  // Counts an item not kept, which a caller passes over before making it.
  void countNotListed() { ++notListed_; }

  const std::vector<T>& items() const { return items_; }
  size_t notListed() const { return notListed_; }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // The items may be changed in place, as where their offsets are moved into the file's; never added.
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](size_t i) const { return items_[i]; }
  const T& at(size_t i) const { return items_.at(i); }
  const T& front() const { return items_.front(); }
  const T& back() const { return items_.back(); }

  friend bool operator==(const BoundedList& list, const std::vector<T>& items) { return list.items_ == items; }

private:
  std::vector<T> items_;
  size_t notListed_ = 0;
};

// The items' texts joined by `separator`, then "N more" for those not listed.
template <typename T, size_t most, typename Text>
std::string listedText(const BoundedList<T, most>& list, const std::string& separator, Text text) {
  std::string joined;
  for (const T& item : list) joined += (joined.empty() ? "" : separator) + text(item);
  if (list.notListed() != 0) joined += separator + std::to_string(list.notListed()) + " more";
  return joined;
}
