// The last four match distances of the LZ formats that repeat them (RAR
// 2.9/3.x, 5/7), the latest first. A new match's distance goes in front;
// repeating one moves it to the front. Kept by value in a decoder's loop, so
// that the four stay in registers.
#pragma once

namespace installer::rar {

template <class Distance>
struct RecentDistances {
  Distance latest = 0, second = 0, third = 0, fourth = 0;

  void Push(Distance distance) {
    fourth = third;
    third = second;
    second = latest;
    latest = distance;
  }

  // The distance `index` (0 to 3) places back, moved to the front.
  Distance Repeat(unsigned index) {
    Distance distance;
    switch (index) {
      case 0:
        return latest;
      case 1:
        distance = second;
        break;
      case 2:
        distance = third;
        third = second;
        break;
      default:
        distance = fourth;
        fourth = third;
        third = second;
        break;
    }
    second = latest;
    latest = distance;
    return distance;
  }
};

}  // namespace installer::rar
