// The directory's constant tables, built on first use.
#include "app/directory/directory.h"

namespace vora {

// Each entry is an id, an English name and a Khmer name. Order matters: simPaces derives each pace
// from the index and boosts index (tick + city) % 4, so each of these four takes the boost in
// turn, and fastestIsp keeps the earlier one on ties. hostNet searches only this table, even where
// a fiber plan shares an id.
const std::vector<HostNet>& hostNets() {
  // A function-local static is built on the first call only; the language guarantees one
  // initialization even under concurrent first calls, and the returned reference stays valid until
  // the program ends.
  static const std::vector<HostNet> table{
      {"cellcard", "Cellcard", "សែលកាត"},
      {"smart", "Smart", "ស្មាត"},
      {"metfone", "Metfone", "ម៉ិតហ្វូន"},
      {"seatel", "SEATEL", "ស៊ីថែល"},
  };
  return table;
}

// Fields are id, name, Khmer name, data allowance in GB and price per line in dollars; an
// allowance of 0 means unmetered. The upper-cased id goes into the line ids, so "munl" issues
// lines with "MUNL-000001" onwards. linesBooking prices lines through bulkUsd, so 3 lines of the
// 6-dollar plan cost 18.00.
const std::vector<MobilePlan>& mobilePlans() {
  static const std::vector<MobilePlan> table{
      {"m30", "30 GB", "៣០ GB", 30, 6},
      {"m100", "100 GB", "១០០ GB", 100, 10},
      {"munl", "Unmetered", "មិនកំណត់", 0, 16},
  };
  return table;
}

// Fields are id, name, Khmer name and unit price in dollars. hotspotBooking multiplies the price
// through bulkUsd, so 2 of the 69-dollar entry come to 138.00, with the detail "hotspot:cpe_in
// x2".
const std::vector<HomeHotspot>& homeHotspots() {
  static const std::vector<HomeHotspot> table{
      {"cpe_in", "Home 5G+ indoor", "ហតស្ប៉ត 5G+ ក្នុងផ្ទះ", 69},
      {"cpe_out", "Home 5G+ outdoor", "ហតស្ប៉ត 5G+ ក្រៅផ្ទះ", 119},
      {"cpe_desk", "Desk 5G+ router", "រ៉ោតទ័រ 5G+ លើតុ", 89},
  };
  return table;
}

// Fields are id, name, Khmer name, medium, price in dollars and gbps, which is 10 throughout.
// fiberMatches searches only the two names, so a word that appears only in an id or medium finds
// nothing, and entries whose Khmer name repeats the Latin text match the same search through
// either field. fiberBooking writes "fiber:<id> x<n>" and prices through bulkUsd, e.g. 2 of the
// 32-dollar entry cost 64.00.
const std::vector<FiberPlan>& fiberPlans() {
  static const std::vector<FiberPlan> table{
      {"cfocn", "CFOCN", "CFOCN", Medium::cable, 79, 10},
      {"angkor_cable", "Angkor Cable", "អង្គរខេបល", Medium::cable, 35, 10},
      {"mekongnet", "MekongNet", "មេគង្គណិត", Medium::fiber, 55, 10},
      {"adi", "Angkor Data Infrastructure", "អង្គរដាតា", Medium::fiber, 60, 10},
      {"bee", "Bee Union", "ប៊ីយូនីយ៉ន", Medium::fiber, 32, 10},
      {"bighub", "BigHub", "ប៊ីកហាប់", Medium::fiber, 29, 10},
      {"china_telecom", "China Telecom", "ចាយណា ថេលីខម", Medium::fiber, 70, 10},
      {"ntt", "NTT", "NTT", Medium::fiber, 75, 10},
      {"cambo_tech", "Cambo Technology", "ខេមបូ តិច", Medium::fiber, 34, 10},
      {"cellcard", "Cellcard", "សែលកាត", Medium::fiber, 45, 10},
      {"camintel", "Camintel", "កាំមីនថែល", Medium::fiber, 40, 10},
      {"china_unicom", "China Unicom", "ចាយណា យូនីខម", Medium::fiber, 68, 10},
      {"citylink", "Citylink", "ស៊ីធីលីង", Medium::fiber, 36, 10},
      {"online", "Online", "អនឡាញ", Medium::fiber, 38, 10},
      {"empire", "Empire Tech", "អ៊ែមភាយ", Medium::fiber, 30, 10},
      {"ezecom", "Ezecom", "អ៊ីហ្ស៊ីខម", Medium::fiber, 85, 10},
      {"fastone", "Fast One", "ហ្វាសវ៉ាន់", Medium::fiber, 28, 10},
      {"fiber_nanotech", "Fiber Nanotech", "ហ្វាយប័រ ណាណូតិច", Medium::fiber, 33, 10},
      {"maxbit", "MAXBIT", "ម៉ាក់ប៊ីត", Medium::fiber, 31, 10},
      {"mega_truenet", "Mega Truenet", "មេហ្គា ធូណិត", Medium::fiber, 34, 10},
      {"micromax", "Micromax", "មីក្រូម៉ាក់", Medium::cable, 27, 10},
      {"monorom", "Monorom", "មនោរម្យ", Medium::fiber, 30, 10},
      {"neocom", "NeocomISP", "ណេអូខម", Medium::fiber, 80, 10},
      {"nsm", "NSM", "NSM", Medium::fiber, 29, 10},
      {"ppctv", "PPCTV", "ភីភីស៊ីធីវី", Medium::cable, 32, 10},
      {"sinet", "SINET", "ស៊ីណិត", Medium::fiber, 78, 10},
      {"smart", "Smart", "ស្មាត", Medium::fiber, 42, 10},
      {"seatel", "SEATEL", "ស៊ីថែល", Medium::fiber, 40, 10},
      {"spidernet", "Spidernet", "ស្ពាយឌើណិត", Medium::fiber, 36, 10},
      {"telcotech", "Telcotech", "តែលកូតិច", Medium::fiber, 72, 10},
      {"telecom_cambodia", "Telecom Cambodia", "ទូរគមនាគមន៍កម្ពុជា", Medium::fiber, 38, 10},
      {"telnet", "Telnet", "តែលណិត", Medium::fiber, 33, 10},
      {"time", "TIME", "TIME", Medium::fiber, 48, 10},
      {"today", "Today", "ធូដេ", Medium::fiber, 35, 10},
      {"tonle", "Tonle", "ទន្លេ", Medium::fiber, 30, 10},
      {"turbotech", "Turbotech", "ទួបូតិច", Medium::fiber, 34, 10},
      {"metfone", "Metfone", "ម៉ិតហ្វូន", Medium::fiber, 39, 10},
      {"vonet", "Vonet", "វីណិត", Medium::fiber, 28, 10},
      {"wicam", "Wicam", "វីខេម", Medium::fiber, 37, 10},
      {"wingel", "Wingel", "វីងហ្គែល", Medium::fiber, 29, 10},
      {"camko", "Camko City", "កាំកូ", Medium::fiber, 44, 10},
      {"xinwei", "Xinwei", "ស៊ីនវ៉េ", Medium::fiber, 31, 10},
      {"ztnet", "Ztnet", "ហ្សេតណិត", Medium::fiber, 27, 10},
      {"singmeng", "Singmeng", "ស៊ីងម៉េង", Medium::cable, 33, 10},
      {"gbnet", "Gb Net", "ជីប៊ីណិត", Medium::fiber, 36, 10},
      {"kingtel", "Kingtel", "ឃីងតែល", Medium::fiber, 32, 10},
      {"sabay", "Sabay", "សប្បាយ", Medium::fiber, 30, 10},
      {"metfone_net", "Metfone Network", "បណ្តាញម៉ិតហ្វូន", Medium::cable, 41, 10},
  };
  return table;
}

// Fields are id, way, operator in English and Khmer, from city, to city, fare per seat in dollars
// and travel time in minutes. clock turns the times into text: 360 → "6 h", 390 → "6 h 30 m", 55 →
// "55 min". Only one direction is listed; passages() adds each return leg with "_back" on the id
// and the cities swapped, so the last air leg also yields one from preah_sihanouk to siem_reap.
const std::vector<Passage>& outboundPassages() {
  // seatsBooking prices seats from the fare through bulkUsd, so 2 seats on the first leg cost
  // 32.00.
  static const std::vector<Passage> table{
      {"ibis_pp_sr", Way::bus, "Giant Ibis", "Giant Ibis", "phnom_penh", "siem_reap", 16, 360},
      {"ibis_pp_shv", Way::bus, "Giant Ibis", "Giant Ibis", "phnom_penh", "preah_sihanouk", 14, 240},
      {"ibis_pp_kampot", Way::bus, "Giant Ibis", "Giant Ibis", "phnom_penh", "kampot", 11, 180},
      {"ibis_pp_btb", Way::bus, "Giant Ibis", "Giant Ibis", "phnom_penh", "battambang", 13, 330},
      {"mekong_pp_sr", Way::bus, "Mekong Express", "Mekong Express", "phnom_penh", "siem_reap", 11, 390},
      {"vb_pp_mdk", Way::bus, "Virak Buntham", "វីរៈ ប៊ុនថាំ", "phnom_penh", "mondulkiri", 13, 480},
      {"vb_pp_rtk", Way::bus, "Virak Buntham", "វីរៈ ប៊ុនថាំ", "phnom_penh", "ratanakiri", 15, 540},
      {"vb_pp_kk", Way::bus, "Virak Buntham", "វីរៈ ប៊ុនថាំ", "phnom_penh", "koh_kong", 12, 360},
      {"vb_pp_kratie", Way::bus, "Virak Buntham", "វីរៈ ប៊ុនថាំ", "phnom_penh", "kratie", 9, 300},
      {"larryta_pp_sr", Way::bus, "Larryta", "ឡារីតា", "phnom_penh", "siem_reap", 10, 400},
      {"larryta_pp_shv", Way::bus, "Larryta", "ឡារីតា", "phnom_penh", "preah_sihanouk", 9, 270},
      {"saly_pp_btb", Way::bus, "Saly VIP", "សាលី VIP", "phnom_penh", "battambang", 11, 340},
      {"vet_pp_sr", Way::bus, "VET Air Bus", "VET Air Bus", "phnom_penh", "siem_reap", 12, 370},
      {"olong_pp_kc", Way::bus, "Olongpich", "ឱឡុងពេជ្រ", "phnom_penh", "kampong_cham", 5, 150},
      {"ekareach_pp_shv", Way::bus, "Ekareach Express", "ឯករាជ្យ", "phnom_penh", "preah_sihanouk", 8, 250},
      {"kimseng_pp_sr", Way::bus, "Kim Seng Express", "គីម សេង", "phnom_penh", "siem_reap", 9, 380},
      {"k6_pp_sr", Way::air, "Air Cambodia", "Air Cambodia", "phnom_penh", "siem_reap", 68, 55},
      {"k6_pp_shv", Way::air, "Air Cambodia", "Air Cambodia", "phnom_penh", "preah_sihanouk", 62, 50},
      {"kr_pp_sr", Way::air, "Cambodia Airways", "Cambodia Airways", "phnom_penh", "siem_reap", 64, 55},
      {"kr_pp_shv", Way::air, "Cambodia Airways", "Cambodia Airways", "phnom_penh", "preah_sihanouk", 60, 50},
      {"kr_sr_shv", Way::air, "Cambodia Airways", "Cambodia Airways", "siem_reap", "preah_sihanouk", 72, 60},
  };
  return table;
}

// Fields are id, English and Khmer name, city id, then latitude and longitude in degrees. Only
// phnom_penh and siem_reap appear, so careSites appends a "ref_<city>" referral site for every
// other city. Because these named sites come first, nearestCare keeps a named site over an
// appended one at equal distance.
const std::vector<CareSite>& namedCareSites() {
  static const std::vector<CareSite> table{
      {"calmette", "Calmette Hospital", "មន្ទីរពេទ្យកាល់ម៉ែត", "phnom_penh", 11.5634, 104.9305},
      {"friendship", "Khmer-Soviet Friendship Hospital", "មន្ទីរពេទ្យមិត្តភាព", "phnom_penh", 11.552, 104.916},
      {"royal_pp", "Royal Phnom Penh Hospital", "មន្ទីរពេទ្យរ៉ូយ៉ាល់ភ្នំពេញ", "phnom_penh", 11.548, 104.927},
      {"kantha_bopha", "Kantha Bopha", "មន្ទីរកុមារកន្ធបុប្ផា", "phnom_penh", 11.568, 104.931},
      {"hope", "Sihanouk Hospital Center of HOPE", "មន្ទីរពេទ្យសង្ឃឹម", "phnom_penh", 11.544, 104.918},
      {"kossamak", "Preah Kossamak Hospital", "មន្ទីរពេទ្យព្រះកុសុមៈ", "phnom_penh", 11.562, 104.92},
      {"ahc", "Angkor Hospital for Children", "មន្ទីរពេទ្យកុមារអង្គរ", "siem_reap", 13.357, 103.855},
      {"sr_provincial", "Siem Reap Referral Hospital", "មន្ទីរពេទ្យបង្អែកសៀមរាប", "siem_reap", 13.3633, 103.8564},
  };
  return table;
}

// Fields are id, seller in English and Khmer, the seller's city id, title in English and Khmer,
// and unit price in dollars. The city id is where shipping starts, and landedUsd adds one run per
// 20 units, so 45 of the 7-dollar pepper with a 4.50 run cost 315.00 + 13.50 = 328.50. goodMatches
// searches titles and sellers but not the id or the city.
const std::vector<ShelfGood>& shelfGoods() {
  // Each row names a different city id, so each city offers exactly one good here.
  static const std::vector<ShelfGood> table{
      {"pp_case", "Nita Phone, Toul Tom Poung", "នីតា ហ្វូន ទួលទំពូង", "phnom_penh", "Phone case", "ស្រោមទូរស័ព្ទ", 3},
      {"sr_silk", "Srey Mao Silks", "ស្រីម៉ៅ សូត្រ", "siem_reap", "Silk scarf", "ស្បៃសូត្រ", 18},
      {"bmc_snack", "Poipet Corner Shop", "ហាងជ្រុងប៉ោយប៉ែត", "banteay_meanchey", "Snack box", "ប្រអប់អាហារសម្រន់", 4},
      {"btb_prahok", "Meas Market Stall", "តូបផ្សារមាស", "battambang", "Prahok, 500 g", "ប្រហុក ៥០០ ក្រាម", 3},
      {"kc_banana", "Cham Banana Shop", "ហាងចេកចាម", "kampong_cham", "Dried banana", "ចេកស្ងួត", 2},
      {"kch_pot", "Chhnang Clay", "ដីឆ្នាំង", "kampong_chhnang", "Clay pot", "ផើងដី", 6},
      {"ksp_vinegar", "Speu Pantry", "ហាងស្ពឺ", "kampong_speu", "Palm vinegar", "ទឹកខ្មេះត្នោត", 2},
      {"kt_fish", "Thom Smokehouse", "ផ្ទះជក់ធំ", "kampong_thom", "Smoked fish", "ត្រីជក់", 5},
      {"kpt_pepper", "Kampot Pepper House", "ផ្ទះម្រេចកំពត", "kampot", "Kampot pepper, 100 g", "ម្រេចកំពត ១០០ ក្រាម", 7},
      {"kdl_greens", "Kandal Kitchen", "ផ្ទះបាយកណ្ដាល", "kandal", "Pickled greens", "បន្លែជ្រក់", 2},
      {"kep_crab", "Kep Crab Stand", "តូបក្តាមកែប", "kep", "Cooked crab", "ក្តាមឆា", 9},
      {"kk_sauce", "Lina Store, Khemarak Phoumin", "ហាងលីណា ខេមរភូមិន្ទ", "koh_kong", "Fish sauce, 1 L", "ទឹកត្រី ១ លីត្រ", 2},
      {"krt_krolan", "Kratie Riverside", "មាត់ទន្លេក្រចេះ", "kratie", "Krolan, 4 pieces", "ក្រូលាន ៤ ដុំ", 2},
      {"mdk_coffee", "Jara Shop, Sen Monorom", "ហាងចារា សែនមនោរម្យ", "mondulkiri", "Roasted coffee, 1 kg", "កាហ្វេអាំង ១ គីឡូ", 8},
      {"omc_cookie", "Samraong Bake", "នំសំរោង", "oddar_meanchey", "Cashew cookies", "នំស្វាយចន្ទី", 4},
      {"pln_gem", "Pailin Stone Shop", "ហាងត្បូងប៉ៃលិន", "pailin", "Cut gem", "ត្បូងកាត់", 40},
      {"shv_squid", "Sihanouk Dry Dock", "ផ្សារស្ងួតសីហនុ", "preah_sihanouk", "Dried squid", "មឹកស្ងួត", 6},
      {"pvh_honey", "Vihear Jars", "ក្រឡវិហារ", "preah_vihear", "Wild honey", "ទឹកឃ្មុំព្រៃ", 9},
      {"prv_rice", "Prey Veng Rice Shop", "ហាងអង្ករព្រៃវែង", "prey_veng", "Rice, 5 kg", "អង្ករ ៥ គីឡូ", 5},
      {"pur_orange", "Pursat Fruit", "ផ្លែឈើពោធិ៍សាត់", "pursat", "Pursat oranges, 1 kg", "ក្រូចពោធិ៍សាត់ ១ គីឡូ", 2},
      {"rtk_cashew", "Banlung Nuts", "គ្រាប់បានលុង", "ratanakiri", "Cashews, 1 kg", "ស្វាយចន្ទី ១ គីឡូ", 10},
      {"stg_fish", "Stung Treng Landing", "ចំណតត្រីស្ទឹងត្រែង", "stung_treng", "Dried river fish", "ត្រីទន្លេស្ងួត", 6},
      {"svr_noodle", "Svay Rieng Noodles", "គុយទាវស្វាយរៀង", "svay_rieng", "Rice noodles, 1 kg", "គុយទាវ ១ គីឡូ", 2},
      {"tko_sugar", "Takeo Palm", "ត្នោតតាកែវ", "takeo", "Palm sugar", "ស្ករត្នោត", 3},
      {"tbk_banana", "Tboung Khmum Dry", "ស្ងួតត្បូងឃ្មុំ", "tboung_khmum", "Banana chips", "ចេកឆាប", 2},
  };
  return table;
}

// Fields are id, ministry in English and Khmer, note in English and Khmer, and the cleared flag.
// Every entry is set to true, so charterCleared returns true; unsetting any one of them makes it
// false.
const std::vector<Clearance>& clearances() {
  static const std::vector<Clearance> table{
      {"telecom", "Ministry of Posts and Telecommunications",
       "ក្រសួងប្រៃសណីយ៍ និងទូរគមនាគមន៍",
       "A Vora SIM keeps Cellcard, Smart, Metfone, and SEATEL live together. Data uses the fastest. Fiber and cable are the licensed operators. Voice stays on iroh, so a call is free.",
       "ស៊ីម Vora រក្សាសែលកាត ស្មាត ម៉ិតហ្វូន និងស៊ីថែលឱ្យនៅជាមួយគ្នា។ ទិន្នន័យប្រើបណ្តាញលឿនបំផុត។ ខ្សែកាបគឺប្រតិបត្តិករមានអាជ្ញាប័ណ្ណ។ សំឡេងនៅលើ iroh ដូច្នេះការហៅឥតគិតថ្លៃ។",
       true},
      {"transport", "Ministry of Public Works and Transport",
       "ក្រសួងសាធារណការ និងដឹកជញ្ជូន",
       "Bus and air tickets are for the operator who runs the coach or the aircraft. Vora does not operate it.",
       "សំបុត្រឡានក្រុង និងយន្តហោះ គឺសម្រាប់ប្រតិបត្តិករដែលបើក។ Vora មិនបើកយាននោះទេ។",
       true},
      {"trade", "Ministry of Commerce",
       "ក្រសួងពាណិជ្ជកម្ម",
       "Anyone in any province can buy from anyone in any other province.",
       "អ្នកណាក៏បាន គ្រប់ខេត្ត អាចទិញពីអ្នកណាក៏បាននៅខេត្តផ្សេង។",
       true},
      {"payments", "National Bank of Cambodia",
       "ធនាគារជាតិនៃកម្ពុជា",
       "Pay by ABA, Bakong, ACLEDA, Wing, cash, or card.",
       "បង់តាម ABA, Bakong, ACLEDA, Wing, សាច់ប្រាក់ ឬកាត។",
       true},
      {"care", "Ministry of Health",
       "ក្រសួងសុខាភិបាល",
       "An ambulance request goes to an independent crew. Vora does not operate the ambulance. The person names the hospital.",
       "ការស្នើរថយន្តសង្គ្រោះទៅដល់នាវិកឯករាជ្យ។ Vora មិនបើករថយន្តសង្គ្រោះទេ។ អ្នកជ្រើសមន្ទីរពេទ្យ។",
       true},
  };
  return table;
}

}  // namespace vora
