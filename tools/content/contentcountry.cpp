// The demo archive's English names of the countries and regions the store's address forms
// list, in the order of the constant tables (ISO 3166 short names).
#include "contentcountry.h"

#include "hv/const/constchar.h"

namespace {

const char16_t* const COUNTRY_NAMES[CONST_COUNTRIES] = {
    u"Afghanistan",                          // AF
    u"Albania",                              // AL
    u"Algeria",                              // DZ
    u"Andorra",                              // AD
    u"Argentina",                            // AR
    u"Australia",                            // AU
    u"Austria",                              // AT
    u"Belarus",                              // BY
    u"Belgium",                              // BE
    u"Bosnia and Herzegovina",               // BA
    u"Brazil",                               // BR
    u"Bulgaria",                             // BG
    u"Canada",                               // CA
    u"Chile",                                // CL
    u"China",                                // CN
    u"Colombia",                             // CO
    u"Costa Rica",                           // CR
    u"Croatia",                              // HR
    u"Cyprus",                               // CY
    u"Czechia",                              // CZ
    u"Denmark",                              // DK
    u"Ecuador",                              // EC
    u"Egypt",                                // EG
    u"El Salvador",                          // SV
    u"Estonia",                              // EE
    u"Faroe Islands",                        // FO
    u"Finland",                              // FI
    u"France",                               // FR
    u"Germany",                              // DE
    u"Gibraltar",                            // GI
    u"Greece",                               // GR
    u"Greenland",                            // GL
    u"Hong Kong",                            // HK
    u"Hungary",                              // HU
    u"Iceland",                              // IS
    u"India",                                // IN
    u"Indonesia",                            // ID
    u"Ireland",                              // IE
    u"Israel",                               // IL
    u"Italy",                                // IT
    u"Japan",                                // JP
    u"Jordan",                               // JO
    u"North Korea",                          // KP
    u"South Korea",                          // KR
    u"Latvia",                               // LV
    u"Lebanon",                              // LB
    u"Liechtenstein",                        // LI
    u"Lithuania",                            // LT
    u"Luxembourg",                           // LU
    u"North Macedonia",                      // MK
    u"Malaysia",                             // MY
    u"Malta",                                // MT
    u"Mexico",                               // MX
    u"Moldova",                              // MD
    u"Monaco",                               // MC
    u"Morocco",                              // MA
    u"Netherlands",                          // NL
    u"New Zealand",                          // NZ
    u"Norway",                               // NO
    u"Pakistan",                             // PK
    u"Peru",                                 // PE
    u"Philippines",                          // PH
    u"Poland",                               // PL
    u"Portugal",                             // PT
    u"Puerto Rico",                          // PR
    u"Romania",                              // RO
    u"Russian Federation",                   // RU
    u"San Marino",                           // SM
    u"Saudi Arabia",                         // SA
    u"Serbia",                               // RS
    u"Singapore",                            // SG
    u"Slovakia",                             // SK
    u"Slovenia",                             // SI
    u"South Africa",                         // ZA
    u"Spain",                                // ES
    u"Sweden",                               // SE
    u"Switzerland",                          // CH
    u"Taiwan",                               // TW
    u"Thailand",                             // TH
    u"Türkiye",                              // TR
    u"United States Minor Outlying Islands", // UM
    u"Ukraine",                              // UA
    u"United Arab Emirates",                 // AE
    u"United Kingdom",                       // GB
    u"United States",                        // US
    u"Holy See (Vatican City State)",        // VA
    u"Venezuela",                            // VE
    u"Montenegro",                           // ME
    u"Angola",                               // AO
    u"Antigua and Barbuda",                  // AG
    u"Armenia",                              // AM
    u"Aruba",                                // AW
    u"Azerbaijan",                           // AZ
    u"Bahamas",                              // BS
    u"Bahrain",                              // BH
    u"Bangladesh",                           // BD
    u"Barbados",                             // BB
    u"Belize",                               // BZ
    u"Benin",                                // BJ
    u"Bermuda",                              // BM
    u"Bolivia",                              // BO
    u"Botswana",                             // BW
    u"Brunei Darussalam",                    // BN
    u"Burkina Faso",                         // BF
    u"Burundi",                              // BI
    u"Cambodia",                             // KH
    u"Cameroon",                             // CM
    u"Cabo Verde",                           // CV
    u"Cayman Islands",                       // KY
    u"Chad",                                 // TD
    u"Congo",                                // CG
    u"Cuba",                                 // CU
    u"Djibouti",                             // DJ
    u"Dominica",                             // DM
    u"Dominican Republic",                   // DO
    u"Ethiopia",                             // ET
    u"Falkland Islands (Malvinas)",          // FK
    u"Fiji",                                 // FJ
    u"French Guiana",                        // GF
    u"French Polynesia",                     // PF
    u"Gabon",                                // GA
    u"Gambia",                               // GM
    u"Ghana",                                // GH
    u"Grenada",                              // GD
    u"Guadeloupe",                           // GP
    u"Guatemala",                            // GT
    u"Guinea",                               // GN
    u"Guyana",                               // GY
    u"Haiti",                                // HT
    u"Netherlands Antilles",                 // AN
    u"Honduras",                             // HN
    u"Iran",                                 // IR
    u"Iraq",                                 // IQ
    u"Côte d'Ivoire",                        // CI
    u"Jamaica",                              // JM
    u"Kazakhstan",                           // KZ
    u"Kenya",                                // KE
    u"Kuwait",                               // KW
    u"Kyrgyzstan",                           // KG
    u"Laos",                                 // LA
    u"Lesotho",                              // LS
    u"Libya",                                // LY
    u"Macao",                                // MO
    u"Madagascar",                           // MG
    u"Malawi",                               // MW
    u"Maldives",                             // MV
    u"Martinique",                           // MQ
    u"Mauritania",                           // MR
    u"Mauritius",                            // MU
    u"Mayotte",                              // YT
    u"Mongolia",                             // MN
    u"Mozambique",                           // MZ
    u"Myanmar",                              // MM
    u"Namibia",                              // NA
    u"Nepal",                                // NP
    u"Netherlands Antilles",                 // AN
    u"New Caledonia",                        // NC
    u"Nicaragua",                            // NI
    u"Niger",                                // NE
    u"Nigeria",                              // NG
    u"Oman",                                 // OM
    u"Panama",                               // PA
    u"Papua New Guinea",                     // PG
    u"Paraguay",                             // PY
    u"Qatar",                                // QA
    u"Rwanda",                               // RW
    u"Saint Lucia",                          // LC
    u"El Salvador",                          // SV
    u"Senegal",                              // SN
    u"Seychelles",                           // SC
    u"Slovakia",                             // SK
    u"Somalia",                              // SO
    u"Sri Lanka",                            // LK
    u"Saint Kitts and Nevis",                // KN
    u"Saint Lucia",                          // LC
    u"Saint Vincent and the Grenadines",     // VC
    u"Sudan",                                // SD
    u"Suriname",                             // SR
    u"French Polynesia",                     // PF
    u"Tajikistan",                           // TJ
    u"Tanzania",                             // TZ
    u"Australia",                            // AU
    u"Togo",                                 // TG
    u"Tonga",                                // TO
    u"Trinidad and Tobago",                  // TT
    u"Tunisia",                              // TN
    u"Turkmenistan",                         // TM
    u"Tuvalu",                               // TV
    u"Uganda",                               // UG
    u"Uruguay",                              // UY
    u"Uzbekistan",                           // UZ
    u"Vanuatu",                              // VU
    u"Vietnam",                              // VN
    u"Yemen",                                // YE
    u"Zambia",                               // ZM
    u"Zimbabwe",                             // ZW
};

const char16_t* const REGION_NAMES[CONST_REGIONS] = {
    u"Alabama",                  // AL
    u"Alaska",                   // AK
    u"American Samoa",           // AS
    u"Arizona",                  // AZ
    u"Arkansas",                 // AR
    u"California",               // CA
    u"Canal Zone",               // CZ
    u"Colorado",                 // CO
    u"Connecticut",              // CT
    u"Delaware",                 // DE
    u"District of Columbia",     // DC
    u"Florida",                  // FL
    u"Georgia",                  // GA
    u"Guam",                     // GU
    u"Hawaii",                   // HI
    u"Idaho",                    // ID
    u"Illinois",                 // IL
    u"Indiana",                  // IN
    u"Iowa",                     // IA
    u"Kansas",                   // KS
    u"Kentucky",                 // KY
    u"Louisiana",                // LA
    u"Maine",                    // ME
    u"Northern Mariana Islands", // MP
    u"Maryland",                 // MD
    u"Massachusetts",            // MA
    u"Michigan",                 // MI
    u"Minnesota",                // MN
    u"Mississippi",              // MS
    u"Missouri",                 // MO
    u"Montana",                  // MT
    u"Nebraska",                 // NE
    u"Nevada",                   // NV
    u"New Hampshire",            // NH
    u"New Jersey",               // NJ
    u"New Mexico",               // NM
    u"New York",                 // NY
    u"North Carolina",           // NC
    u"North Dakota",             // ND
    u"Ohio",                     // OH
    u"Oklahoma",                 // OK
    u"Oregon",                   // OR
    u"Pennsylvania",             // PA
    u"Puerto Rico",              // PR
    u"Rhode Island",             // RI
    u"South Carolina",           // SC
    u"South Dakota",             // SD
    u"Tennessee",                // TN
    u"Texas",                    // TX
    u"Utah",                     // UT
    u"Vermont",                  // VT
    u"Virgin Islands, U.S.",     // VI
    u"Virginia",                 // VA
    u"Washington",               // WA
    u"West Virginia",            // WV
    u"Wisconsin",                // WI
    u"Wyoming",                  // WY
    u"Armed Forces Europe",      // AE
    u"Armed Forces Americas",    // AA
    u"Armed Forces Pacific",     // AP
    u"Other",                    // Ot
};

} // namespace

const std::map<uint32_t, std::u16string>& ContentCountryTexts() {
    static const std::map<uint32_t, std::u16string> s_texts = [] {
        std::map<uint32_t, std::u16string> texts;
        for (unsigned i = 0; i < CONST_COUNTRIES; ++i)
            texts[ConstCountryGetNameTextId(i)] = COUNTRY_NAMES[i];
        for (unsigned i = 0; i < CONST_REGIONS; ++i)
            texts[ConstRegionGetNameTextId(i)] = REGION_NAMES[i];
        return texts;
    }();
    return s_texts;
}
