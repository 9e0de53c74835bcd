// The last four match distances of the LZ formats that repeat them (RAR
// 2.9/3.x, 5/7), the latest first. A new match's distance goes in front;
// repeating one moves it to the front. The four sit in a ring whose front
// moves back at each new distance, so that a new one is one store.
#pragma once

namespace installer::rar {

template <class Distance>
class RecentDistances {
 public:
  Distance Latest() const { return ring_[front_]; }

  void Push(Distance distance) {
    front_ = (front_ - 1) & 3;
    ring_[front_] = distance;
  }

  // The distance `index` (0 to 3) places back, moved to the front; those
  // before it move back one place.
  Distance Repeat(unsigned index) {
    const Distance distance = ring_[(front_ + index) & 3];
    for (unsigned k = index & 3; k > 0; --k) ring_[(front_ + k) & 3] = ring_[(front_ + k - 1) & 3];
    ring_[front_] = distance;
    return distance;
  }

 private:
  Distance ring_[4] = {};
  unsigned front_ = 0;
};

}  // namespace installer::rar
